/*
 * Draws a stylised news screen with cairo and returns it as PNG bytes in memory. The picture is
 * painted back to front on one context: sky, globe, headline, ticker, so later shapes cover
 * earlier ones. Positions and sizes are fractions of the width and height, so the layout follows
 * the requested size. Drawing errors are not checked on the way, because cairo keeps the first one
 * in the context and a single test before encoding finds it.
 */
#include <tools/art/ScreenPicture.h>

#include <cairo.h>

#include <cmath>
#include <memory>

namespace art {

namespace {

// Cairo hands over the PNG in several pieces, so they are appended. The length is passed along
// because the data can contain zero bytes.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void Colour(cairo_t* cr, glm::vec3 c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

}  // namespace

std::optional<std::string> ScreenPicturePng(const ScreenColours& colours, int width, int height, std::string* error) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> owner(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = owner.get();
  const double w = width, h = height;

  std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)> sky(cairo_pattern_create_linear(0, 0, 0, h),
                                                                         cairo_pattern_destroy);
  cairo_pattern_add_color_stop_rgb(sky.get(), 0, colours.deep.r, colours.deep.g, colours.deep.b);
  cairo_pattern_add_color_stop_rgb(sky.get(), 1, colours.bright.r * 0.6, colours.bright.g * 0.6,
                                   colours.bright.b * 0.6);
  cairo_set_source(cr, sky.get());
  cairo_paint(cr);

  // The globe, right of the middle: a glowing disc with meridians and parallels.
  const double cx = w * 0.64, cy = h * 0.44, r = h * 0.3;
  // The inner circle is shifted up and to the left of the disc, which puts the brightest spot
  // there and makes the disc look round.
  std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)> glow(
      cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.3, r * 0.1, cx, cy, r), cairo_pattern_destroy);
  cairo_pattern_add_color_stop_rgba(glow.get(), 0, colours.bright.r, colours.bright.g, colours.bright.b, 0.9);
  cairo_pattern_add_color_stop_rgba(glow.get(), 1, colours.bright.r, colours.bright.g, colours.bright.b, 0.25);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_set_source(cr, glow.get());
  // The path is kept because the clip below uses the same circle.
  cairo_fill_preserve(cr);
  cairo_save(cr);
  cairo_clip(cr);
  cairo_set_line_width(cr, h * 0.006);
  Colour(cr, {1, 1, 1}, 0.55);
  for (int i = 1; i < 4; ++i) {  // meridians: ellipses narrowing to the axis
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, r * i / 4.0, r);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The scale is undone before stroking, so the ellipse keeps its shape but the pen is not
    // squashed with it.
    cairo_restore(cr);
    cairo_stroke(cr);
  }
  cairo_move_to(cr, cx, cy - r);
  cairo_line_to(cr, cx, cy + r);
  for (int i = -2; i <= 2; ++i) {  // parallels
    // Lines span the full width of the disc and the clip trims them to the circle.
    cairo_move_to(cr, cx - r, cy + r * i / 3.0);
    cairo_line_to(cr, cx + r, cy + r * i / 3.0);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
  // The rim comes after the restore, as the clip would cut off its outer half.
  cairo_set_line_width(cr, h * 0.012);
  Colour(cr, {1, 1, 1}, 0.8);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_stroke(cr);

  // The headline: a band of the accent colour from the left edge with two
  // bars of "text" in it, and lighter lines below it.
  Colour(cr, colours.accent);
  cairo_rectangle(cr, 0, h * 0.2, w * 0.42, h * 0.14);
  cairo_fill(cr);
  Colour(cr, {1, 1, 1}, 0.95);
  cairo_rectangle(cr, w * 0.04, h * 0.235, w * 0.3, h * 0.03);
  cairo_rectangle(cr, w * 0.04, h * 0.285, w * 0.2, h * 0.025);
  cairo_fill(cr);
  Colour(cr, {1, 1, 1}, 0.5);
  for (int i = 0; i < 3; ++i) cairo_rectangle(cr, w * 0.04, h * (0.42 + 0.07 * i), w * (0.3 - 0.05 * i), h * 0.025);
  cairo_fill(cr);

  // The ticker along the bottom.
  Colour(cr, colours.deep * 0.5f);
  cairo_rectangle(cr, 0, h * 0.84, w, h * 0.16);
  cairo_fill(cr);
  Colour(cr, colours.accent);
  cairo_rectangle(cr, 0, h * 0.84, w * 0.16, h * 0.16);
  cairo_fill(cr);
  Colour(cr, {1, 1, 1}, 0.7);
  // Bars start at 0.2 of the width, clear of the accent block ending at 0.16, and the fifth ends
  // at 0.84 + 0.12 = 0.96.
  for (int i = 0; i < 5; ++i) cairo_rectangle(cr, w * (0.2 + 0.16 * i), h * 0.905, w * 0.12, h * 0.03);
  cairo_fill(cr);

  cairo_surface_flush(surface.get());
  std::string png;
  // A surface that could not be created also shows up here, and encoding is then skipped.
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_write_to_png_stream(surface.get(), Append, &png) != CAIRO_STATUS_SUCCESS) {
    if (error) *error = "the screen picture could not be drawn";
    return std::nullopt;
  }
  return png;
}

}  // namespace art
