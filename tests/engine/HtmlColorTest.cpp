/*
 * Checks the colour texts the engine accepts, first by calling the parser directly and then
 * through a scene file. A table pairs each text with its expected colour, or with nullopt where it
 * must be refused. The scene test then shows that an Image setting takes a name in the same way,
 * and that a bad text makes the whole load fail.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/HtmlColor.h>
#include <engine/core/SceneManager.h>
#include <engine/ui/Ui.h>

#include <optional>

using namespace engine;

namespace {

// Turns byte channels into the 0 to 1 range, alpha included: 0x88 is 136, and 136 / 255 is about
// 0.533.
Color Bytes(int r, int g, int b, int a = 255) { return Color(r, g, b, a) / 255.0f; }

TEST(HtmlColor, ParsesEveryFormAndNameAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<Color> expected;
  };
  // In the short forms each digit is doubled, so #F80 means ff, 88, 00, and a fourth digit gives
  // alpha. Letter case does not matter, while surrounding spaces and other digit counts are
  // refused.
  const Case cases[] = {
      {"#F80", Bytes(0xff, 0x88, 0x00)},
      {"#f808", Bytes(0xff, 0x88, 0x00, 0x88)},
      {"#12aB9c", Bytes(0x12, 0xab, 0x9c)},
      {"#12AB9C40", Bytes(0x12, 0xab, 0x9c, 0x40)},
      {"#00000000", Bytes(0, 0, 0, 0)},
      {"red", Bytes(255, 0, 0)},
      {"RED", Bytes(255, 0, 0)},
      {"DarkBlue", Bytes(0, 0, 0xa0)},
      {"lightblue", Bytes(0xad, 0xd8, 0xe6)},
      {"grey", Bytes(128, 128, 128)},
      {"orange", Bytes(255, 165, 0)},
      {"brown", Bytes(0xa5, 0x2a, 0x2a)},
      {"magenta", Bytes(255, 0, 255)},
      {"aqua", Bytes(0, 255, 255)},
      {"teal", Bytes(0, 128, 128)},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"#12", std::nullopt},
      {"#12345", std::nullopt},
      {"#1234567", std::nullopt},
      {"#123456789", std::nullopt},
      {"#GG0000", std::nullopt},
      {"#12 456", std::nullopt},
      {"FF0000", std::nullopt},
      {" red", std::nullopt},
      {"red ", std::nullopt},
      {"gray", std::nullopt},
      {"reddish", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = ParseHtmlColor(c.text);
    // Stops the test on a mismatch, so the channels below are read only when both values exist.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << '"' << c.text << '"';
    if (!got) continue;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR((*got)[i], (*c.expected)[i], 1e-6f) << c.text << " channel " << i;
  }
}

TEST(HtmlColor, SceneSettingsTakeTheSameForms) {
  testsupport::EngineHarness h;
  h.WriteScene("Named", R"({"objects": [{"name": "Dot", "rect": {}, "components": [
      {"type": "Image", "color": "Orange"}]}]})");
  ASSERT_TRUE(h.engine().scenes().LoadScene("Named"));
  Color c = h.engine().Find("Dot")->GetComponent<Image>()->color;
  // Green is the channel of orange that is neither 0 nor full, so it tells the colour apart best.
  EXPECT_NEAR(c.g, 165 / 255.0f, 1e-6f);

  h.WriteScene("Bad", R"({"objects": [{"name": "Dot", "rect": {}, "components": [
      {"type": "Image", "color": "#12"}]}]})");
  EXPECT_FALSE(h.engine().scenes().LoadScene("Bad"));
  EXPECT_TRUE(h.log().ContainsSubstring("Image.color expects a colour")) << h.log().Joined();
}

}  // namespace
