#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/ui/TextMeasure.h>
#include <engine/ui/Ui.h>
#include <platform/font/Font.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

using namespace engine;

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// The machine's setup installs a CJK font; fontconfig must find it.
TEST(TextMeasure, ShapesOnTheSystemCjkFont) {
  testsupport::EngineHarness h;
  TextMeasure& m = h.engine().System<TextMeasure>();
  ASSERT_FALSE(m.fontFile().empty()) << h.log().Joined();
  EXPECT_TRUE(h.log().Texts(platform::LogLevel::Error).empty()) << h.log().Joined();

  Vec2 cjk = m.Measure("演播室直播", 20);
  Vec2 latin = m.Measure("abcde", 20);
  EXPECT_GT(cjk.x, latin.x);
  EXPECT_GT(latin.x, 0);
  // Proportional glyphs: fixed metrics would make these equal.
  EXPECT_GT(m.Measure("WWWW", 20).x, m.Measure("iiii", 20).x);
  // Advances grow with the size.
  EXPECT_NEAR(m.Measure("演播室直播", 40).x, 2 * cjk.x, 1.0);

  // Lines: the widest one, and one line height each ("\r\n" breaks too).
  Vec2 two = m.Measure("abcde\r\n演播室直播", 20);
  EXPECT_FLOAT_EQ(two.x, cjk.x);
  EXPECT_FLOAT_EQ(two.y, 2 * cjk.y);
  EXPECT_GE(cjk.y, 20);  // a line is at least the size high

  // A measured text fills its rectangle through the fitter.
  GameObject* title = h.engine().CreateObject("Title", nullptr, true);
  auto* text = title->AddComponent<Text>();
  text->fontSize = 20;
  text->SetText("演播室直播");
  title->AddComponent<ContentSizeFitter>()->Fit();
  EXPECT_FLOAT_EQ(static_cast<RectTransform*>(&title->transform())->rect().width, cjk.x);
  EXPECT_FLOAT_EQ(text->preferredHeight(), cjk.y);
}

// A text keeps its measurement between frames; each kind of change measures anew.
TEST(TextMeasure, ATextsSizeFollowsItsTextItsFontSizeAndTheFont) {
  testsupport::EngineHarness h;
  TextMeasure& m = h.engine().System<TextMeasure>();
  auto* text = h.engine().CreateObject("Title", nullptr, true)->AddComponent<Text>();
  text->fontSize = 20;
  text->SetText("演播室");
  EXPECT_FLOAT_EQ(text->preferredWidth(), m.Measure("演播室", 20).x);
  text->SetText("演播室直播");
  EXPECT_FLOAT_EQ(text->preferredWidth(), m.Measure("演播室直播", 20).x);
  text->fontSize = 40;
  EXPECT_FLOAT_EQ(text->preferredWidth(), m.Measure("演播室直播", 40).x);
  text->SetText("iiii");
  const float shaped = text->preferredWidth();
  m.SetFont({"", false});  // fixed metrics: half the size a Latin letter
  EXPECT_FLOAT_EQ(text->preferredWidth(), 4 * 20);
  EXPECT_NE(shaped, 4 * 20);
}

TEST(TextMeasure, FontSizesAreClampedToZeroAndAThousand) {
  testsupport::EngineHarness h;
  TextMeasure& m = h.engine().System<TextMeasure>();
  ASSERT_FALSE(m.fontFile().empty());
  Vec2 atMax = m.Measure("演播ab", 1000);
  ASSERT_GT(atMax.x, 0);
  for (int size : {-1, INT_MIN, 0}) {
    Vec2 v = m.Measure("演播ab", size);
    EXPECT_EQ(v.x, 0) << size;
    EXPECT_EQ(v.y, 0) << size;
  }
  for (int size : {1001, 65536, INT_MAX}) {
    Vec2 v = m.Measure("演播ab", size);
    EXPECT_FLOAT_EQ(v.x, atMax.x) << size;
    EXPECT_FLOAT_EQ(v.y, atMax.y) << size;
  }
  // 40000 glyphs of 1000 px pass 2^31 in FreeType's 26.6 units.
  float one = m.Measure("演", 1000).x;
  float many = m.Measure(Repeat("演", 40000), INT_MAX).x;
  EXPECT_NEAR(many, 40000 * one, 40000 * one * 1e-4);
}

// With no font at all the fixed metrics stay, said once in the log.
TEST(TextMeasure, FallsBackToFixedMetricsWhenNoFontIsFound) {
  auto dir = std::filesystem::temp_directory_path() / ("vstudio-font-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "notafont.ttf") << "not a font";
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {(dir / "missing.ttf").string(), "the font file '" + (dir / "missing.ttf").string() + "' cannot be read"},
      {(dir / "notafont.ttf").string(), "the font file '" + (dir / "notafont.ttf").string() + "' cannot be read"},
      {"", "no font file is set"},
  };
  for (const Case& c : cases) {
    testsupport::EngineHarness h;
    TextMeasure& m = h.engine().System<TextMeasure>();
    m.SetFont({c.path, false});
    Vec2 v = m.Measure("ab演播", 20);
    EXPECT_FLOAT_EQ(v.x, 2 * 10 + 2 * 20) << c.path;
    EXPECT_FLOAT_EQ(v.y, 20) << c.path;
    EXPECT_FLOAT_EQ(m.Measure("ab\n演播", 20).x, 40) << c.path;  // the widest line
    EXPECT_FLOAT_EQ(m.Measure("ab", 5000).x, 1000) << c.path;
    EXPECT_FLOAT_EQ(m.Measure("ab", -3).x, 0) << c.path;
    EXPECT_TRUE(m.fontFile().empty());
    EXPECT_EQ(h.log().Lines().size(), 1u) << h.log().Joined();
    EXPECT_TRUE(
        h.log().Contains("No font found for text measurement (" + c.reason + "); texts keep the fixed metrics."))
        << h.log().Joined();
  }
  std::filesystem::remove_all(dir);
}

TEST(TextMeasure, TheFontSettingWinsAndABadOneFallsBackToFontconfig) {
  auto system = platform::FindCjkFont();
  ASSERT_TRUE(system);
  {
    // The setting alone, fontconfig not asked.
    testsupport::EngineHarness h;
    TextMeasure& m = h.engine().System<TextMeasure>();
    m.SetFont({system->path, false});
    EXPECT_EQ(m.fontFile(), system->path);
    EXPECT_TRUE(h.log().Lines().empty()) << h.log().Joined();
  }
  {
    testsupport::EngineHarness h;
    TextMeasure& m = h.engine().System<TextMeasure>();
    Vec2 expected = m.Measure("演播ab", 30);
    m.SetFont({"/nonexistent/font.ttf", true});
    EXPECT_EQ(m.Measure("演播ab", 30), expected);
    EXPECT_EQ(m.fontFile(), system->path);
    EXPECT_TRUE(h.log().Contains("Text is measured with '" + system->path +
                                 "': the font file '/nonexistent/font.ttf' cannot be read."))
        << h.log().Joined();
  }
}
