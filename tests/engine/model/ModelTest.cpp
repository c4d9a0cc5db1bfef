/*
 * Reads glTF models directly through Model, with no engine running, and checks the data that comes
 * out or the reason given for a refusal. The presenter is read from disk, while damaged input is
 * built in memory from a cut-off copy, a handwritten JSON triangle or edited fixture parts. A
 * failed read is expected to give null and fill the error string. Nodes refer to parents, meshes
 * and skins by index, and World follows the parent indices to place a node in model space.
 */
#include <gtest/gtest.h>

#include <tests/support/GlbFixture.h>

#include <engine/model/Model.h>

#include <platform/fs/FileSystem.h>

#include <glm/gtc/matrix_transform.hpp>

#include <string>
#include <vector>

using namespace engine;

namespace {

const std::string kPresenter = std::string(VSTUDIO_TEST_ART) + "/models/presenter.glb";

// Climbs from the node to its root, putting each parent's translation, rotation and scale in front
// of the product so far. A child at (1,0,0) under a parent at (0,2,0) ends at (1,2,0). A negative
// index skips the loop and gives the identity.
glm::mat4 World(const Model& m, int node) {
  glm::mat4 world(1);
  for (int i = node; i >= 0; i = m.nodes[static_cast<std::size_t>(i)].parent) {
    const ModelNode& n = m.nodes[static_cast<std::size_t>(i)];
    world = glm::translate(glm::mat4(1), n.translation) * glm::mat4_cast(n.rotation) *
            glm::scale(glm::mat4(1), n.scale) * world;
  }
  return world;
}

// A triangle in a glTF file of its own: its data in one buffer, `extra` spliced into the JSON.
std::string Triangle(const std::string& indexAccessor, const std::string& bufferUri) {
  // The 44 bytes are 36 for three float positions, 6 for three 16-bit indices and 2 left over. The
  // accessor passed in becomes number 1, which the primitive uses for its indices.
  return R"({"asset": {"version": "2.0"},
    "buffers": [{"byteLength": 44, "uri": ")" +
         bufferUri + R"("}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}, )" +
         indexAccessor + R"(],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
    "nodes": [{"name": "Tri", "mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0})";
}
// Positions (0,0,0), (1,0,0), (0,1,0); indices 0, 1, 5.
const std::string kData =
    "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAABAAUAAAA=";

}  // namespace

TEST(ModelTest, ThePresenterReadsWithItsNodesSkinMorphTargetAndAnimations) {
  std::string error;
  auto m = Model::ReadFile(kPresenter, &error);
  ASSERT_NE(m, nullptr) << error;
  for (const char* name :
       {"Presenter", "Hips", "Spine", "Neck", "Head", "Jaw", "Shoulder_L", "Shoulder_R", "UpperArm_L", "UpperArm_R",
        "LowerArm_L", "LowerArm_R", "Hand_L", "Hand_R", "BodyMesh", "HeadMesh"})
    EXPECT_GE(m->FindNode(name), 0) << name;
  ASSERT_EQ(m->roots.size(), 1u);
  EXPECT_EQ(m->nodes[static_cast<std::size_t>(m->roots[0])].name, "Presenter");

  ASSERT_EQ(m->skins.size(), 1u);
  EXPECT_EQ(m->skins[0].name, "PresenterSkin");
  // Thirteen equals the sixteen names above less the root and the two mesh nodes.
  EXPECT_EQ(m->skins[0].joints.size(), 13u);
  const ModelNode& head = m->nodes[static_cast<std::size_t>(m->FindNode("HeadMesh"))];
  EXPECT_EQ(head.skin, 0);
  const ModelMeshData& mesh = m->meshes[static_cast<std::size_t>(head.mesh)];
  EXPECT_EQ(mesh.targetNames, std::vector<std::string>{"mouthOpen"});
  std::size_t moved = 0;
  for (const ModelPrimitive& p : mesh.primitives) {
    // Stops the test before targets[0] is read if a primitive has no target.
    ASSERT_EQ(p.targets.size(), 1u);
    EXPECT_EQ(p.joints.size(), p.positions.size());
    // A morph target stores offsets from the base positions, so a vertex counts as moved when its
    // offset is longer than a rounding error.
    for (const Vec3& d : p.targets[0].positions) moved += glm::length(d) > 1e-4f;
  }
  EXPECT_GT(moved, 0u);  // the mouth's target moves something
  EXPECT_FALSE(m->materials.empty());

  const ModelAnimation* speak = m->FindAnimation("Speak2");
  const ModelAnimation* greet = m->FindAnimation("1");
  ASSERT_NE(speak, nullptr);
  ASSERT_NE(greet, nullptr);
  // ModelInstanceTest relies on both lengths: it compares the first and runs the second for one
  // whole pass.
  EXPECT_NEAR(speak->length, 4.0, 1e-3);
  EXPECT_NEAR(greet->length, 2.5, 1e-3);
  EXPECT_FALSE(speak->channels.empty());
  EXPECT_FALSE(greet->channels.empty());
}

// glTF's right-handed frame becomes the engine's left-handed one: the
// presenter still faces +z, so its left hand lies at -x, and every surface
// keeps facing outwards.
TEST(ModelTest, ThePresenterIsMirroredIntoTheEnginesFrame) {
  std::string error;
  auto m = Model::ReadFile(kPresenter, &error);
  ASSERT_NE(m, nullptr) << error;
  // Column 3 of the matrix holds the position. A node that was not found would sit at the origin
  // and fail the x checks below.
  const Vec3 left(World(*m, m->FindNode("Hand_L"))[3]);
  const Vec3 right(World(*m, m->FindNode("Hand_R"))[3]);
  EXPECT_LT(left.x, -0.1f);
  EXPECT_GT(right.x, 0.1f);
  EXPECT_NEAR(left.y, right.y, 1e-4f);

  // Mirroring one axis reverses the winding, so the reader must also swap the index order. With
  // corners (0,0,0), (1,0,0), (0,1,0) the cross product points to +z; with x negated it points to
  // -z while the normal stays at +z, and the dot product turns negative.
  for (const char* name : {"BodyMesh", "HeadMesh"}) {
    const ModelMeshData& mesh =
        m->meshes[static_cast<std::size_t>(m->nodes[static_cast<std::size_t>(m->FindNode(name))].mesh)];
    std::size_t outward = 0, triangles = 0;
    for (const ModelPrimitive& p : mesh.primitives) {
      ASSERT_EQ(p.normals.size(), p.positions.size());
      for (std::size_t i = 0; i + 2 < p.indices.size(); i += 3) {
        const Vec3 &a = p.positions[p.indices[i]], &b = p.positions[p.indices[i + 1]],
                   &c = p.positions[p.indices[i + 2]];
        // The sum needs no normalizing, since only the sign of the dot product is used.
        const Vec3 normal = p.normals[p.indices[i]] + p.normals[p.indices[i + 1]] + p.normals[p.indices[i + 2]];
        outward += glm::dot(glm::cross(b - a, c - a), normal) > 0;
        ++triangles;
      }
    }
    // A few triangles may disagree with their smoothed normals: of 200, more than 190 must face
    // outwards. A mesh without triangles fails too, as 0 is not greater than 0.
    EXPECT_GT(outward, triangles * 95 / 100) << name;
  }
}

TEST(ModelTest, DamagedOrUnsafeFilesAreRefusedWithAReason) {
  std::string presenter = platform::fs::ReadFile(kPresenter).value_or("");
  ASSERT_FALSE(presenter.empty());
  // This accessor is sound in itself: three 16-bit values fill the 6-byte view. The case using it
  // with kData fails on the value 5, as there are only three vertices. Starting at byte 4 instead,
  // the same three values would need 10 bytes.
  const std::string goodIndices = R"({"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"})";
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not glTF", "hello"},
      {"a cut-off .glb", presenter.substr(0, presenter.size() / 2)},
      {"an index beyond the vertices", Triangle(goodIndices, kData)},
      {"an accessor past its view",
       Triangle(R"({"bufferView": 1, "byteOffset": 4, "componentType": 5123, "count": 3, "type": "SCALAR"})", kData)},
      {"a buffer outside the file", Triangle(goodIndices, "../../outside.bin")},
  };
  for (const Case& c : cases) {
    // A fresh string per case, so a reason left by an earlier one cannot satisfy the check.
    std::string error;
    EXPECT_EQ(Model::Read(c.bytes, "case.gltf", &error), nullptr) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// Views that reach past their data, and a few bytes of JSON that would
// unfold into gigabytes or millions of objects.
TEST(ModelTest, FilesThatReachPastTheirDataOrCostFarMoreThanTheirSizeAreRefused) {
  using nlohmann::json;
  const testsupport::GlbParts good = testsupport::TexturedTriangle();
  std::string error;
  // The unedited parts must read first; otherwise the refusals below would prove nothing about the
  // edits.
  ASSERT_NE(Model::Read(testsupport::Glb(good), "triangle.glb", &error), nullptr) << error;
  // Zeros without a buffer view: accessor 3, of `count` points.
  auto zeros = [&](int count) {
    // In glTF an accessor without a buffer view reads as zeros, so a short piece of JSON can ask
    // for 12 MiB: 1,048,576 points of 12 bytes. Mode 0 draws points, which need no indices.
    testsupport::GlbParts p = good;
    p.document["accessors"].push_back({{"componentType", 5126}, {"count", count}, {"type", "VEC3"}});
    p.document["meshes"][0]["primitives"][0] = {{"attributes", {{"POSITION", 3}}}, {"mode", 0}};
    return p;
  };
  // Base positions and four targets all name accessor 3, so one accessor is read five times,
  // 5,242,880 elements in all.
  testsupport::GlbParts retargeted = zeros(1 << 20);
  retargeted.document["meshes"][0]["primitives"][0]["targets"] = json::array();
  for (int t = 0; t < 4; ++t) retargeted.document["meshes"][0]["primitives"][0]["targets"].push_back({{"POSITION", 3}});
  // The sixteen added nodes alone place 16 × 1,048,576 = 16,777,216 vertices, though the mesh is
  // stored once. They are not added to the scene's node list, and the refusal is expected all the
  // same.
  testsupport::GlbParts placed = zeros(1 << 20);
  for (int n = 1; n <= 16; ++n) placed.document["nodes"].push_back({{"mesh", 0}});
  auto pictureView = [&](const char* key, int value) {
    testsupport::GlbParts p = good;
    p.document["bufferViews"][3][key] = value;
    return p;
  };
  testsupport::GlbParts twice = good;
  twice.document["scenes"][0]["nodes"] = {0, 0};
  struct Case {
    const char* what;
    testsupport::GlbParts parts;
    const char* reason;
  } cases[] = {
      {"a picture's view longer than its buffer", pictureView("byteLength", 4096), "image 0 reaches past its buffer"},
      {"a picture's view after its buffer", pictureView("byteOffset", 4096), "image 0 reaches past its buffer"},
      {"one accessor of zeros read again and again", retargeted, "has too many elements"},
      {"one mesh placed by many nodes", placed, "its nodes place more vertices than a model may have"},
      {"a scene naming its root twice", twice, "its scene names node 'Tri' twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    error.clear();
    EXPECT_EQ(Model::Read(testsupport::Glb(c.parts), "case.glb", &error), nullptr);
    // Matching the reason shows that the intended check refused the file, not some other one that
    // happened to fail first.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}
