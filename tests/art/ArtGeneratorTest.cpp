/*
 * Runs the art generator over the icon sources and checks what it leaves on disk: GLB models and
 * PNG pictures. The generator runs once before the first fixture test, into a temporary directory
 * held in static members, and the fixture's tests then read from there without changing it. Models
 * are parsed back and searched by node or animation name, while pictures are decoded with cairo
 * and held against the studio scene. The last test needs an incomplete set of sources, so it
 * stands outside the fixture and makes its own run.
 */
#include <tools/art/ArtGenerator.h>
#include <tools/art/GltfBuilder.h>

#include <tests/support/TempDir.h>

#include <cairo.h>
#include <gtest/gtest.h>
#include <tiny_gltf.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

namespace {

const std::string kIcons = std::string(VSTUDIO_TEST_ASSETS) + "/icons";

// A file that cannot be opened gives an empty string and no error, so a test to which a missing
// file matters has to check for emptiness.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A failed read marks the test as failed but does not end it, since a fatal assertion cannot be
// used in a function that returns a value. The caller goes on with whatever the model then holds.
tinygltf::Model LoadGlb(const std::string& path) {
  tinygltf::Model model;
  std::string error;
  EXPECT_TRUE(art::ReadGlb(ReadFile(path), &model, &error)) << path << ": " << error;
  return model;
}

// Gives the index of the first node with that name, or -1, so callers check the result before they
// index with it.
int NodeNamed(const tinygltf::Model& m, const std::string& name) {
  for (std::size_t i = 0; i < m.nodes.size(); ++i)
    if (m.nodes[i].name == name) return static_cast<int>(i);
  return -1;
}

// The pointer leads into the model's own list, so it is good only while that model lives and its
// animations are not changed.
const tinygltf::Animation* AnimationNamed(const tinygltf::Model& m, const std::string& name) {
  for (const auto& a : m.animations)
    if (a.name == name) return &a;
  return nullptr;
}

// Reads an accessor as one packed run of 32-bit floats. Neither the component type nor the view's
// byte stride is looked at, so it fits only float data that is not interleaved. The data starts at
// the view's offset plus the accessor's own. A VEC4 accessor with 3 elements gives 3 * 4 = 12
// floats, copied as 48 bytes.
std::vector<float> Floats(const tinygltf::Model& m, int accessor) {
  const auto& a = m.accessors[accessor];
  const auto& v = m.bufferViews[a.bufferView];
  const int n = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
  std::vector<float> out(a.count * n);
  std::memcpy(out.data(), m.buffers[v.buffer].data.data() + v.byteOffset + a.byteOffset, out.size() * 4);
  return out;
}

// The generator's output, made once for the whole suite.
class ArtGeneratorTest : public ::testing::Test {
 protected:
  // The outcome is stored here and asserted in SetUp, so a failed run is reported by each test
  // with the generator's own message.
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    std::string error;
    ok_ = art::GenerateArt(kIcons, dir_->Path(), &written_, &error);
    error_ = error;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // A fatal failure in SetUp makes gtest skip the test body, so no fixture test looks for files
  // that a failed run did not write.
  void SetUp() override { ASSERT_TRUE(ok_) << error_; }
  static std::string Model(const std::string& name) { return dir_->Path() + "/models/" + name; }

  // Static because gtest makes a new fixture object for each test, while the output has to outlast
  // them all. The suite's set-up and tear-down own the directory.
  static testsupport::TempDir* dir_;
  static bool ok_;
  static std::string error_;
  // The paths as the generator reported them; the comparison of two runs relies on each one
  // starting with the directory's path.
  static std::vector<std::string> written_;
};
testsupport::TempDir* ArtGeneratorTest::dir_ = nullptr;
bool ArtGeneratorTest::ok_ = false;
std::string ArtGeneratorTest::error_;
std::vector<std::string> ArtGeneratorTest::written_;

TEST_F(ArtGeneratorTest, TheSameSourcesGiveTheSameBytes) {
  testsupport::TempDir again;
  std::string error;
  ASSERT_TRUE(art::GenerateArt(kIcons, again.Path(), nullptr, &error)) << error;
  // With an empty list the loop below would compare nothing and the test would pass.
  ASSERT_FALSE(written_.empty());
  for (const auto& path : written_) {
    // Cuts off the first run's directory so that the rest can be joined to the second one: a path
    // of directory plus "/models/x.glb" leaves "/models/x.glb".
    const std::string relative = path.substr(dir_->Path().size());
    const std::string first = ReadFile(path), second = ReadFile(again.Path() + relative);
    EXPECT_FALSE(first.empty()) << relative;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary files when they
    // differ.
    EXPECT_TRUE(first == second) << relative << " differs between two runs";
  }
}

TEST_F(ArtGeneratorTest, PresenterHasItsSkeletonMeshesAndMouth) {
  const auto m = LoadGlb(Model("presenter.glb"));
  const std::vector<std::string> joints{"Hips",       "Spine",      "Neck",       "Head",   "Jaw",
                                        "Shoulder_L", "UpperArm_L", "LowerArm_L", "Hand_L", "Shoulder_R",
                                        "UpperArm_R", "LowerArm_R", "Hand_R"};
  ASSERT_EQ(m.skins.size(), 1u);
  // A skin lists its joints as node indices, which is why the names are first turned into indices
  // before the lookup.
  std::set<int> skinJoints(m.skins[0].joints.begin(), m.skins[0].joints.end());
  for (const auto& name : joints) {
    const int node = NodeNamed(m, name);
    ASSERT_GE(node, 0) << name;
    EXPECT_TRUE(skinJoints.count(node)) << name << " is not a joint of the skin";
  }
  EXPECT_NE(NodeNamed(m, "Presenter"), -1);
  // The head stands where a person's does, above the body.
  const int head = NodeNamed(m, "Head");
  // Adds up the y translations from the head to the root of the tree. Rotations and scales of the
  // nodes on the way are left out, so the sum is the true height only while the rest pose has none
  // that matter.
  float headY = 0;
  for (int n = head; n >= 0;) {
    if (!m.nodes[n].translation.empty()) headY += static_cast<float>(m.nodes[n].translation[1]);
    // A glTF node lists its children but not its parent, so all nodes are searched for one that
    // has n as a child. At the root none is found, parent stays -1 and the outer loop ends.
    int parent = -1;
    for (std::size_t i = 0; i < m.nodes.size(); ++i)
      for (int c : m.nodes[i].children)
        if (c == n) parent = static_cast<int>(i);
    n = parent;
  }
  EXPECT_GT(headY, 1.4f);
  EXPECT_LT(headY, 1.8f);

  for (const char* name : {"BodyMesh", "HeadMesh"}) {
    const int node = NodeNamed(m, name);
    ASSERT_GE(node, 0) << name;
    EXPECT_EQ(m.nodes[node].skin, 0) << name;
    for (const auto& p : m.meshes[m.nodes[node].mesh].primitives) {
      EXPECT_TRUE(p.attributes.count("NORMAL") && p.attributes.count("TEXCOORD_0") && p.attributes.count("JOINTS_0") &&
                  p.attributes.count("WEIGHTS_0"))
          << name;
    }
  }
  const auto& headMesh = m.meshes[m.nodes[NodeNamed(m, "HeadMesh")].mesh];
  EXPECT_EQ(headMesh.name, "Head");
  // Morph targets have no name field in glTF; by common convention the names stand in the mesh's
  // extras, in the order of the targets.
  ASSERT_TRUE(headMesh.extras.Has("targetNames"));
  ASSERT_EQ(headMesh.extras.Get("targetNames").ArrayLen(), 1u);
  EXPECT_EQ(headMesh.extras.Get("targetNames").Get(0).Get<std::string>(), "mouthOpen");
  ASSERT_EQ(headMesh.weights.size(), 1u);
  // The resting weight is 0, so the mouth is closed until something drives the target.
  EXPECT_EQ(headMesh.weights[0], 0.0);
  // At full weight the mouth opens by more than a centimetre.
  float lowest = 0;
  for (const auto& p : headMesh.primitives) {
    ASSERT_EQ(p.targets.size(), 1u);
    // A morph target stores offsets from the base shape, so the smallest y of its POSITION
    // accessor is the furthest any vertex moves down. Starting from 0, a target that only moves
    // points up would leave 0 and fail the check.
    lowest = std::min(lowest, static_cast<float>(m.accessors[p.targets[0].at("POSITION")].minValues[1]));
  }
  EXPECT_LT(lowest, -0.01f);
}

TEST_F(ArtGeneratorTest, PresenterTalksAndGreetsInLoopsThatMoveHeadAndArms) {
  const auto m = LoadGlb(Model("presenter.glb"));
  struct Case {
    const char* animation;
    std::vector<std::string> moving;
  };
  for (const Case& c : {Case{"Speak2", {"Head", "LowerArm_L", "LowerArm_R", "UpperArm_L", "UpperArm_R"}},
                        Case{"1", {"Head", "UpperArm_R", "LowerArm_R"}}}) {
    const auto* animation = AnimationNamed(m, c.animation);
    ASSERT_NE(animation, nullptr) << c.animation;
    std::set<std::string> moved;
    for (const auto& channel : animation->channels) {
      // The sampler's input holds the key times in seconds and its output the values. The checks
      // below take four values a key, which fits rotation channels with their quaternions.
      const auto& sampler = animation->samplers[channel.sampler];
      const auto times = Floats(m, sampler.input);
      const auto values = Floats(m, sampler.output);
      ASSERT_GE(times.size(), 2u);
      EXPECT_GT(times.back(), 1.0f) << c.animation;
      // A loop ends in the pose it starts with, so repeating it does not jump.
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(values[k], values[values.size() - 4 + k], 1e-4f)
            << c.animation << " " << m.nodes[channel.target_node].name;
      float spread = 0;
      // Finds the largest change of any component against the same component in the first key; i %
      // 4 picks that component. Value 9 is component 1 of the third key and is compared with value
      // 1.
      for (std::size_t i = 4; i < values.size(); ++i) spread = std::max(spread, std::fabs(values[i] - values[i % 4]));
      // Changes up to 0.05 do not count as movement, so a joint that is merely keyed in a constant
      // pose stays out of the set.
      if (spread > 0.05f) moved.insert(m.nodes[channel.target_node].name);
    }
    // Only the listed joints are required; others may move as well.
    for (const auto& name : c.moving) EXPECT_TRUE(moved.count(name)) << c.animation << " does not move " << name;
  }
}

TEST_F(ArtGeneratorTest, StudioSetsHaveTheNamedPartsInTwoPalettes) {
  // Both lists gather one entry from each set and are compared after the loop, once both files
  // have been read.
  std::vector<std::vector<double>> wallColours;
  std::vector<std::string> screenPictures;
  for (const char* file : {"studio_a.glb", "studio_b.glb"}) {
    const auto m = LoadGlb(Model(file));
    for (const char* name :
         {"StudioSet", "Floor", "Stage", "BackWall", "ScreenFrame", "Screen", "Desk", "Truss", "LightStand_FL",
          "LightStand_FR", "LightStand_BL", "LightStand_BR", "Plant_L", "Plant_R", "StudioCamera"})
      EXPECT_GE(NodeNamed(m, name), 0) << file << " lacks " << name;
    // The screen: one quad facing the studio camera (-z), 16:9, UVs over all of it.
    const int screen = NodeNamed(m, "Screen");
    // The name check above does not stop the test, so the index is asserted again before it is
    // used.
    ASSERT_GE(screen, 0);
    const auto& prim = m.meshes[m.nodes[screen].mesh].primitives.at(0);
    const auto& pos = m.accessors[prim.attributes.at("POSITION")];
    EXPECT_EQ(pos.count, 4u);
    EXPECT_NEAR((pos.maxValues[0] - pos.minValues[0]) / (pos.maxValues[1] - pos.minValues[1]), 16.0 / 9.0, 1e-3);
    const auto normals = Floats(m, prim.attributes.at("NORMAL"));
    // Normals come as x, y, z, so a step of 3 with an offset of 2 visits each z.
    for (std::size_t i = 0; i < normals.size(); i += 3) EXPECT_FLOAT_EQ(normals[i + 2], -1.0f);
    const auto uv = m.accessors[prim.attributes.at("TEXCOORD_0")];
    EXPECT_EQ(uv.count, 4u);
    const auto& t = m.nodes[screen].translation;
    // A node that gives no translation has an empty list here, so its size is checked before z is
    // read.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_GT(t[2], 4.0);  // behind the presenter, who stands at z = 2
    // It shows a 16:9 picture carried in the model, as drawn (white base colour).
    const auto& screenLook = m.materials.at(prim.material);
    EXPECT_EQ(screenLook.pbrMetallicRoughness.baseColorFactor, std::vector<double>({1, 1, 1, 1}));
    // tinygltf leaves this index at -1 when the material has no texture.
    const int texture = screenLook.pbrMetallicRoughness.baseColorTexture.index;
    ASSERT_GE(texture, 0) << file;
    const auto& image = m.images.at(m.textures.at(texture).source);
    EXPECT_EQ(image.mimeType, "image/png");
    // An image in the GLB's own buffer has a view index; one that refers to an outside file has
    // none and keeps -1.
    ASSERT_GE(image.bufferView, 0);
    const auto& view = m.bufferViews.at(image.bufferView);
    std::string png(reinterpret_cast<const char*>(m.buffers.at(view.buffer).data.data() + view.byteOffset),
                    view.byteLength);
    // Feeds cairo the PNG from memory. Each call copies the next length bytes and moves the view
    // past them; asking for more than is left is a read error, so a cut-off picture does not
    // decode. The view points into png, which therefore must stay in place until cairo has
    // finished.
    struct Reader {
      std::string_view rest;
      static cairo_status_t Read(void* self, unsigned char* data, unsigned int length) {
        auto& r = static_cast<Reader*>(self)->rest;
        if (r.size() < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r.data(), length);
        r.remove_prefix(length);
        return CAIRO_STATUS_SUCCESS;
      }
    } reader{png};
    cairo_surface_t* picture = cairo_image_surface_create_from_png_stream(&Reader::Read, &reader);
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS) << file;
    // Cross-multiplied to stay in whole numbers: 1280 by 720 gives 11520 on both sides.
    EXPECT_EQ(cairo_image_surface_get_width(picture) * 9, cairo_image_surface_get_height(picture) * 16);
    cairo_surface_destroy(picture);
    // The string can be moved away only now that the picture has been decoded from it.
    screenPictures.push_back(std::move(png));
    for (const auto& material : m.materials)
      if (material.name == "Wall") wallColours.push_back(material.pbrMetallicRoughness.baseColorFactor);
  }
  ASSERT_EQ(wallColours.size(), 2u);
  EXPECT_NE(wallColours[0], wallColours[1]);
  ASSERT_EQ(screenPictures.size(), 2u);
  EXPECT_NE(screenPictures[0], screenPictures[1]);  // in the palette of its set
}

// Each picture is for an element of the studio scene with that size, drawn at
// twice it; every SVG source is one of them (the build lists its outputs from
// the sources).
TEST_F(ArtGeneratorTest, EveryButtonPictureMatchesItsStudioElement) {
  const auto scene = nlohmann::json::parse(ReadFile(std::string(VSTUDIO_TEST_ASSETS) + "/scenes/Studio.json"));
  // Holds each scene object under its full path, with names joined by slashes as in
  // "Root/Panel/Button". Of two siblings with one name the later replaces the earlier.
  std::map<std::string, nlohmann::json> byPath;
  // A std::function, because the lambda calls itself for the children and needs a name that it can
  // capture.
  std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& o,
                                                                            const std::string& parent) {
    const std::string path =
        parent.empty() ? o.at("name").get<std::string>() : parent + "/" + o.at("name").get<std::string>();
    byPath[path] = o;
    for (const auto& c : o.value("children", nlohmann::json::array())) walk(c, path);
  };
  for (const auto& o : scene.at("objects")) walk(o, "");

  std::set<std::string> names;
  for (const auto& icon : art::StudioIcons()) {
    // Kept for the opposite check at the end, which goes from source files to icons.
    names.insert(icon.name);
    ASSERT_TRUE(byPath.count(icon.element)) << icon.element;
    const auto size = byPath[icon.element].at("rect").at("sizeDelta");
    EXPECT_EQ(icon.height, size[1].get<int>()) << icon.element;
    EXPECT_EQ(icon.width, size[0].get<int>()) << icon.element;
    // The element shows that very picture.
    std::string sprite;
    // Without an Image component the sprite stays empty, and the comparison below fails.
    for (const auto& c : byPath[icon.element].at("components"))
      if (c.at("type") == "Image") sprite = c.value("sprite", "");
    EXPECT_EQ(sprite, std::string("icons/") + icon.name + ".png") << icon.element;
    cairo_surface_t* png = cairo_image_surface_create_from_png((dir_->Path() + "/icons/" + icon.name + ".png").c_str());
    // cairo reports a missing or broken file through the surface's status and not by a null
    // pointer.
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << icon.name;
    EXPECT_EQ(cairo_image_surface_get_width(png), icon.width * art::kIconScale) << icon.name;
    EXPECT_EQ(cairo_image_surface_get_height(png), icon.height * art::kIconScale) << icon.name;
    cairo_surface_destroy(png);
  }
  // Looks the other way round: a source that no icon uses would otherwise go unnoticed.
  // Subdirectories are not entered.
  for (const auto& entry : std::filesystem::directory_iterator(kIcons))
    if (entry.path().extension() == ".svg") {
      EXPECT_TRUE(names.count(entry.path().stem().string())) << entry.path();
    }
}

TEST_F(ArtGeneratorTest, LikedHeartIsRedAndTheOtherIsNot) {
  auto centre = [&](const char* name) {
    cairo_surface_t* png = cairo_image_surface_create_from_png((dir_->Path() + "/icons/" + name + ".png").c_str());
    const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
    std::uint32_t pixel;
    // Rows are stride bytes apart, which can be more than the width times 4, so the offset is
    // built from the stride. Each pixel is a 32-bit number in the machine's byte order.
    std::memcpy(&pixel, cairo_image_surface_get_data(png) + (h / 2) * cairo_image_surface_get_stride(png) + (w / 2) * 4,
                4);
    cairo_surface_destroy(png);
    // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0xFFE04050 gives 224, 64,
    // 80.
    return std::array<int, 3>{int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF)};
  };
  const auto liked = centre("liked"), like = centre("like");
  EXPECT_GT(liked[0], 200);
  EXPECT_LT(liked[1], 90);
  EXPECT_LT(like[0], 120);  // the dark circle shows through the outline
}

TEST(ArtGenerator, AMissingSourceIsNamedAndStopsTheRun) {
  testsupport::TempDir sources, out;
  // Works on a copy, so the file is removed there and the real assets stay whole.
  std::filesystem::copy(kIcons, sources.Path(), std::filesystem::copy_options::recursive);
  std::filesystem::remove(sources.File("share_qq.svg"));
  std::string error;
  EXPECT_FALSE(art::GenerateArt(sources.Path(), out.Path(), nullptr, &error));
  EXPECT_NE(error.find("share_qq.svg"), std::string::npos) << error;
}

}  // namespace
