#pragma once
// Preferred sizes of texts, measured on a real font: HarfBuzz shapes each line
// on a FreeType face of the font setting, else of the CJK font fontconfig
// prefers. With no font at all the fixed metrics stay: a character of one
// UTF-16 unit below U+0800 takes half the font size, any other the full size,
// and a line is one font size high. Either way a size below 0 measures as 0 and
// one above 1000 as 1000.

#include <engine/core/Engine.h>

#include <platform/font/Font.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

struct FontChoice {
  std::string path;         // a font file; empty: none given
  bool systemFonts = true;  // false: never ask fontconfig
};

class TextMeasure : public FrameSystem {
 public:
  static constexpr int kMaxFontSize = platform::FontFace::kMaxPixelSize;

  explicit TextMeasure(Engine& engine) : engine_(engine) {}
  static void Install(Engine& engine);

  // Takes effect at the next measurement, which loads the font (once).
  void SetFont(FontChoice choice);

  // Width of the widest line and height of all lines ("\n" breaks a line,
  // "\r\n" too), in pixels at `fontSize`.
  Vec2 Measure(std::string_view text, int fontSize);

  // The face in use; empty with the fixed metrics. Loads the font if needed.
  std::string fontFile();
  // The face itself (file and index in a collection); nullopt with the fixed metrics.
  std::optional<platform::FontFile> fontFace();

  // Changes with every SetFont: a measurement kept elsewhere holds while it stays.
  std::uint64_t fontVersion() const { return fontVersion_; }

 private:
  void Load();
  Vec2 MeasureFixed(std::string_view text, int size) const;

  Engine& engine_;
  FontChoice choice_;
  std::uint64_t fontVersion_ = 0;
  bool loaded_ = false;
  std::unique_ptr<platform::FontFace> face_;
  // Texts are laid out every frame; most are the same as the frame before.
  std::unordered_map<std::string, Vec2> cache_;
};

}  // namespace engine
