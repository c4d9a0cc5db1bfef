// Every light a mesh gets adds its own share of the picture, whatever the
// order and mix of the lights' kinds, and however many other mixes the
// device has drawn before.

#include <gtest/gtest.h>

#include <engine/gfx/Renderer.h>
#include <engine/gfx/plugin/GlesShaders.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using namespace engine::gfx;

constexpr int kW = 160, kH = 90;

using Picture = std::vector<std::uint8_t>;

std::unique_ptr<Renderer> OpenRenderer() {
  std::string error;
  RenderOptions options{kW, kH};
  options.partialRedraw = false;
  auto renderer = Renderer::Open(options, &error);
  EXPECT_TRUE(renderer) << error;
  return renderer;
}

Light3D Directional(Vec3 direction, Color color) {
  Light3D l;
  l.direction = direction;
  l.color = color;
  return l;
}

Light3D Point(Vec3 position, float range, Color color) {
  Light3D l;
  l.kind = LightKind::Point;
  l.position = position;
  l.range = range;
  l.color = color;
  return l;
}

Light3D Spot(Vec3 position, Vec3 direction, float angle, Color color) {
  Light3D l = Point(position, 6, color);
  l.kind = LightKind::Spot;
  l.direction = direction;
  l.spotAngle = angle;
  l.innerSpotAngle = angle * 0.6f;
  return l;
}

// A floor with a box, a textured box and a metal ball on it, seen from above
// at a slant, with no ambient light: the picture is the lights' alone.
Picture Draw(Renderer& r, TextureId texture, const std::vector<Light3D>& lights) {
  Lighting lighting;
  lighting.ambient = {0, 0, 0, 1};
  lighting.lights = lights;
  r.BeginFrame({0, 0, 0, 1});
  r.Begin3D(Camera3D::Perspective({0, 3.5f, -4}, Quat(glm::radians(Vec3(40, 0, 0))), 60, float(kW) / kH, 0.3f, 50),
            lighting);
  Material floor;
  floor.baseColor = {0.8f, 0.8f, 0.8f, 1};
  floor.roughness = 1;
  r.DrawMesh(r.cube(), floor, glm::scale(glm::translate(Mat4(1), {0, -0.05f, 0}), {10, 0.1f, 10}));
  Material box;
  box.baseColor = {0.4f, 0.7f, 0.9f, 1};
  box.roughness = 0.8f;
  r.DrawMesh(r.cube(), box, glm::translate(Mat4(1), {-0.8f, 0.5f, 0}));
  Material textured;
  textured.baseColorTexture = texture;
  textured.roughness = 0.9f;
  r.DrawMesh(r.cube(), textured, glm::scale(glm::translate(Mat4(1), {0.3f, 0.25f, -1.2f}), Vec3(0.5f)));
  Material ball;
  ball.baseColor = {0.9f, 0.8f, 0.5f, 1};
  ball.metallic = 0.6f;
  ball.roughness = 0.7f;
  r.DrawMesh(r.sphere(), ball, glm::translate(Mat4(1), {0.9f, 0.4f, 0.2f}));
  r.End3D();
  Picture rgba(static_cast<std::size_t>(kW) * kH * 4);
  EXPECT_TRUE(r.ReadPixels(rgba.data(), kW, kH, kW * 4));
  return rgba;
}

TextureId MakeTexture(Renderer& r) {
  const TextureId texture = r.CreateTexture();
  Picture pixels;
  for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {200, std::uint8_t(i % 2 ? 120 : 40), 90, 255});
  r.UpdateTexture(texture, 1, {4, 4, 0, pixels.data()});
  return texture;
}

int LargestDifference(const Picture& a, const Picture& b) {
  int largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
  return largest;
}

// Dim enough that all of them together nowhere reach white, so the shares add.
const Light3D kSun = Directional({0.3f, -1, 0.5f}, {0.12f, 0.1f, 0.08f, 1});
const Light3D kDusk = Directional({-0.6f, -0.5f, -0.2f}, {0.04f, 0.03f, 0.08f, 1});
const Light3D kLamp = Point({-1.2f, 0.8f, -0.6f}, 2.5f, {0.2f, 0.06f, 0.03f, 1});
const Light3D kCandle = Point({1.5f, 0.5f, -1}, 1.8f, {0.05f, 0.12f, 0.04f, 1});
// Reaches the floor's corner, none of the boxes and the ball.
const Light3D kCorner = Point({4, 0.3f, 3}, 1.2f, {0.06f, 0.1f, 0.2f, 1});
const Light3D kBeam = Spot({0.9f, 2.5f, 0.2f}, {0, -1, 0}, 50, {0.03f, 0.1f, 0.2f, 1});
const Light3D kSlant = Spot({-2, 2, -2}, {0.6f, -0.7f, 0.5f}, 35, {0.12f, 0.04f, 0.1f, 1});
const Light3D kNarrow = Spot({0.3f, 2, -1.2f}, {0, -1, 0}, 15, {0.08f, 0.08f, 0.02f, 1});

// The lists come in mixed orders of kinds; the last one has more lights
// than a pass uses, and the one past them must add nothing.
const std::vector<std::vector<Light3D>> kLightSets = {
    {kSun, kLamp},
    {kBeam, kLamp, kSun},
    {kCorner, kBeam, kSun, kCandle},
    {kLamp, kSlant, kSun, kCorner, kBeam, kDusk, kCandle, kNarrow, Directional({0, -1, 0}, {1, 1, 1, 1})},
};

// Each set's picture is the sum of its lights' pictures, each drawn alone
// (to a rounding per light), and shows something of every light.
void ExpectLightsAdd(Renderer& r, TextureId texture) {
  for (std::size_t set = 0; set < kLightSets.size(); ++set) {
    SCOPED_TRACE("light set " + std::to_string(set));
    const auto& lights = kLightSets[set];
    const std::size_t used = std::min(lights.size(), Lighting::kMaxLights);
    const Picture all = Draw(r, texture, lights);
    std::vector<int> sum(all.size(), 0);
    for (std::size_t i = 0; i < used; ++i) {
      const Picture alone = Draw(r, texture, {lights[i]});
      EXPECT_GT(*std::max_element(alone.begin(), alone.end()), 20) << "light " << i << " shows";
      for (std::size_t p = 0; p < all.size(); ++p)
        if (p % 4 != 3) sum[p] += alone[p];
    }
    int largest = 0, worst = 0;
    for (std::size_t p = 0; p < all.size(); ++p) {
      if (p % 4 == 3) continue;
      ASSERT_LT(sum[p], 250) << "the lights are dim enough to add";
      const int difference = std::abs(sum[p] - int(all[p]));
      if (difference > largest) largest = difference, worst = static_cast<int>(p / 4);
    }
    EXPECT_LE(largest, static_cast<int>(used) + 1) << "at pixel " << worst % kW << ", " << worst / kW;
  }
}

TEST(MeshLightsTest, EachLightAddsItsShareWhateverTheOrderAndMixOfKinds) {
  auto r = OpenRenderer();
  ASSERT_TRUE(r);
  ExpectLightsAdd(*r, MakeTexture(*r));
}

// A device builds programs for the mixes of kinds it meets up to a bound,
// and draws the mixes past it with one general program: the same pictures.
TEST(MeshLightsTest, MixesOfKindsPastTheProgramsBuiltDrawTheSame) {
  auto fresh = OpenRenderer();
  ASSERT_TRUE(fresh);
  const TextureId freshTexture = MakeTexture(*fresh);
  std::vector<Picture> expected;
  for (const auto& lights : kLightSets) expected.push_back(Draw(*fresh, freshTexture, lights));
  fresh.reset();

  auto r = OpenRenderer();
  ASSERT_TRUE(r);
  const TextureId texture = MakeTexture(*r);
  // Mixes of five to seven lights that reach every mesh, none of which the
  // sets above use; each frame builds two programs, textured and not.
  const Light3D sun = Directional({0, -1, 0.2f}, {0.1f, 0.1f, 0.1f, 1});
  const Light3D bulb = Point({0, 3, 0}, 50, {0.1f, 0.1f, 0.1f, 1});
  Light3D flood = Spot({0, 3, 0}, {0, -1, 0}, 120, {0.1f, 0.1f, 0.1f, 1});
  flood.range = 50;
  int frames = 0;
  for (int total = 5; total <= 7; ++total) {
    for (int spots = 0; spots <= total; ++spots, ++frames) {
      std::vector<Light3D> lights;
      for (int i = 0; i < total; ++i) lights.push_back(i < spots ? flood : i % 2 ? sun : bulb);
      Draw(*r, texture, lights);
    }
  }
  ASSERT_GT(2 * frames, static_cast<int>(kMaxLitPrograms));
  for (std::size_t set = 0; set < kLightSets.size(); ++set)
    EXPECT_LE(LargestDifference(Draw(*r, texture, kLightSets[set]), expected[set]), 2) << "light set " << set;
  ExpectLightsAdd(*r, texture);
}

}  // namespace
