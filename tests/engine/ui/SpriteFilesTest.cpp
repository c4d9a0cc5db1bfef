/*
 * Checks that a pass over a canvas reads the picture files its images name and gives those images
 * their sprites. Each test has Load write a scene and run one frame, then calls LoadSpriteFiles
 * with the package folder, and reads the result from the Image components and the error log. SetUp
 * must have written the pictures first, and the temporary folder and the engine harness both last
 * for one test.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>
#include <tests/support/TempDir.h>

#include <engine/core/Engine.h>
#include <engine/core/SceneManager.h>
#include <engine/ui/SpriteFiles.h>
#include <engine/ui/Ui.h>

#include <platform/fs/FileSystem.h>
#include <platform/image/PngWriter.h>

#include <filesystem>
#include <string>

using namespace engine;

namespace {

// A package folder with one good picture, a damaged one, and a picture
// beside the folder that its images must not reach.
class SpriteFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.File("package/icons"));
    auto red = platform::EncodePng(platform::FlatImage(6, 4, 255, 0, 0));
    ASSERT_TRUE(red);
    ASSERT_TRUE(platform::fs::WriteFile(dir.File("package/icons/red.png"), *red));
    // The first 40 bytes are less than a whole PNG, so this file exists and opens but does not
    // decode.
    ASSERT_TRUE(platform::fs::WriteFile(dir.File("package/icons/cut.png"), red->substr(0, 40)));
    ASSERT_TRUE(platform::fs::WriteFile(dir.File("beside.png"), *red));
  }
  // A canvas of buttons, each naming `sprite`, the second inactive.
  GameObject* Load(const std::string& sprite) {
    // The name goes into the JSON text as it is, so a sprite passed here must hold no quote or
    // backslash.
    const std::string image = R"({"type": "Image", "color": "#00FF00", "sprite": ")" + sprite + R"("})";
    h.WriteScene("Buttons", R"({"name": "Buttons", "objects": [
      {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}], "children": [
        {"name": "A", "rect": {}, "components": [)" +
                                image + R"(, {"type": "Button"}]},
        {"name": "B", "active": false, "rect": {}, "components": [)" +
                                image + R"(]},
        {"name": "Plain", "rect": {}, "components": [{"type": "Image"}]}]}]})");
    EXPECT_TRUE(h.engine().scenes().LoadScene("Buttons")) << h.log().Joined();
    h.driver().Frame();
    return h.engine().Find("Canvas");
  }
  Image* ImageOf(const char* path) { return h.engine().Find(path)->GetComponent<Image>(); }

  testsupport::TempDir dir;
  testsupport::EngineHarness h;
};

TEST_F(SpriteFilesTest, ImagesShowThePictureTheyNameInactiveOnesTooEachFileReadOnce) {
  GameObject* canvas = Load("icons/red.png");
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(ImageOf("Canvas/A")->sprite, nullptr);  // nothing is read before the folder is named
  // The result counts the images that got a sprite: A and the inactive B. Plain names no file and
  // stays out of the count.
  EXPECT_EQ(LoadSpriteFiles(h.engine(), *canvas, dir.File("package")), 2);
  Image* a = ImageOf("Canvas/A");
  // B is taken by its place among Canvas's children, so the order of the objects in the scene text
  // matters here.
  Image* b = h.engine().Find("Canvas")->transform().children()[1]->gameObject().GetComponent<Image>();
  ASSERT_NE(a->sprite, nullptr);
  ASSERT_NE(b->sprite, nullptr);
  // One shared texture shows that the second image reused the first one's read.
  EXPECT_EQ(a->sprite->texture, b->sprite->texture);
  const Texture2D& t = *a->sprite->texture;
  EXPECT_EQ(t.width, 6);
  EXPECT_EQ(t.height, 4);
  EXPECT_EQ(a->sprite->width, 6);
  // Four bytes a pixel: 6 x 4 x 4 = 96, with the red of the first pixel in byte 0.
  ASSERT_EQ(t.rgba.size(), 6u * 4u * 4u);
  EXPECT_EQ(t.rgba[0], 255);
  EXPECT_EQ(t.rgba[1], 0);
  EXPECT_EQ(ImageOf("Canvas/Plain")->sprite, nullptr);
  EXPECT_TRUE(h.log().Texts(platform::LogLevel::Error).empty()) << h.log().Joined();

  // A picture already shown stays; a second pass reads nothing again.
  auto shown = a->sprite;
  EXPECT_EQ(LoadSpriteFiles(h.engine(), *canvas, dir.File("package")), 0);
  EXPECT_EQ(a->sprite, shown);
}

TEST_F(SpriteFilesTest, APictureThatCannotBeReadIsOneErrorLineNamingItAndTheImageKeepsItsColour) {
  struct Case {
    const char* sprite;
    const char* named;  // in the error line
  };
  // The file beside the package is an intact picture, so its place outside the folder is what must
  // make it fail.
  for (const Case& c : {Case{"icons/missing.png", "icons/missing.png"}, Case{"icons/cut.png", "icons/cut.png"},
                        Case{"../beside.png", "../beside.png"}, Case{"/etc/hostname", "/etc/hostname"}}) {
    SCOPED_TRACE(c.sprite);
    // One harness serves all the cases, so errors left from the case before would spoil the count
    // below.
    h.log().Clear();
    GameObject* canvas = Load(c.sprite);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(LoadSpriteFiles(h.engine(), *canvas, dir.File("package")), 0);
    EXPECT_EQ(ImageOf("Canvas/A")->sprite, nullptr);
    // The scene's #00FF00 gives no alpha, which reads as 1.
    EXPECT_EQ(ImageOf("Canvas/A")->color, Color(0, 1, 0, 1));
    const auto errors = h.log().Texts(platform::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u) << h.log().Joined();  // two images name it, one line tells
    EXPECT_NE(errors[0].find(c.named), std::string::npos) << errors[0];
  }
}

}  // namespace
