/*
 * Assembles a studio room as one GLB from simple solids placed by matrices. StudioSetGlb picks the
 * colours, draws the screen picture and puts it into the palette, and only then creates the
 * SetBuilder, whose constructor registers the materials. From there on each piece collects pairs
 * of material and mesh, and Node merges them into one mesh on a named node under the root. The
 * shared GltfBuilder gathers it all and writes the bytes at the end.
 */
#include <tools/art/StudioSet.h>

#include <tools/art/GltfBuilder.h>
#include <tools/art/ScreenPicture.h>
#include <tools/art/Shapes.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace art {

namespace {

// Colours fills these by position, and SetBuilder's constructor lists them in the order of its
// enum, which indexes the result. A new material goes into the struct, both palettes, the list and
// the enum at the same place.
struct Palette {
  MaterialLook floor, inlay, wall, panel, glow, frame, screen, desk, deskTop, metal, lamp, pot, leaves, camera;
  ScreenColours show;  // of the picture on the screen
};

// Any value other than kBlue gets the warm set. ScreenSurface is white in both, because glTF
// multiplies the base colour with the texture that StudioSetGlb adds to it.
Palette Colours(StudioPalette palette) {
  if (palette == StudioPalette::kBlue) {
    return {{"Floor", {0.11f, 0.13f, 0.18f, 1}, 0.0f, 0.3f},
            {"FloorInlay", {0.16f, 0.24f, 0.42f, 1}, 0.0f, 0.25f},
            {"Wall", {0.09f, 0.14f, 0.28f, 1}, 0.0f, 0.8f},
            {"WallPanel", {0.17f, 0.27f, 0.48f, 1}, 0.0f, 0.6f},
            {"Glow", {0.25f, 0.75f, 1.0f, 1}, 0.0f, 0.4f, {0.2f, 0.7f, 1.0f}},
            {"ScreenFrame", {0.72f, 0.74f, 0.78f, 1}, 1.0f, 0.3f},
            {"ScreenSurface", {1, 1, 1, 1}, 0.0f, 0.5f},
            {"Desk", {0.86f, 0.88f, 0.92f, 1}, 0.0f, 0.35f},
            {"DeskTop", {0.08f, 0.1f, 0.14f, 1}, 0.3f, 0.15f},
            {"Metal", {0.2f, 0.21f, 0.23f, 1}, 1.0f, 0.4f},
            {"Lamp", {1.0f, 0.97f, 0.9f, 1}, 0.0f, 0.2f, {1.0f, 0.95f, 0.85f}},
            {"Pot", {0.9f, 0.9f, 0.92f, 1}, 0.0f, 0.5f},
            {"Leaves", {0.2f, 0.55f, 0.3f, 1}, 0.0f, 0.7f},
            {"CameraBody", {0.15f, 0.16f, 0.18f, 1}, 0.4f, 0.45f},
            {{0.02f, 0.06f, 0.2f}, {0.25f, 0.65f, 1.0f}, {0.9f, 0.15f, 0.2f}}};
  }
  return {{"Floor", {0.36f, 0.23f, 0.15f, 1}, 0.0f, 0.45f},
          {"FloorInlay", {0.58f, 0.42f, 0.26f, 1}, 0.0f, 0.35f},
          {"Wall", {0.42f, 0.12f, 0.15f, 1}, 0.0f, 0.8f},
          {"WallPanel", {0.62f, 0.46f, 0.3f, 1}, 0.3f, 0.5f},
          {"Glow", {1.0f, 0.65f, 0.25f, 1}, 0.0f, 0.4f, {1.0f, 0.55f, 0.15f}},
          {"ScreenFrame", {0.78f, 0.6f, 0.32f, 1}, 1.0f, 0.3f},
          {"ScreenSurface", {1, 1, 1, 1}, 0.0f, 0.5f},
          {"Desk", {0.32f, 0.18f, 0.1f, 1}, 0.0f, 0.5f},
          {"DeskTop", {0.92f, 0.87f, 0.78f, 1}, 0.0f, 0.3f},
          {"Metal", {0.25f, 0.22f, 0.2f, 1}, 1.0f, 0.4f},
          {"Lamp", {1.0f, 0.92f, 0.78f, 1}, 0.0f, 0.2f, {1.0f, 0.85f, 0.6f}},
          {"Pot", {0.25f, 0.2f, 0.18f, 1}, 0.0f, 0.5f},
          {"Leaves", {0.3f, 0.5f, 0.22f, 1}, 0.0f, 0.7f},
          {"CameraBody", {0.15f, 0.16f, 0.18f, 1}, 0.4f, 0.45f},
          {{0.25f, 0.05f, 0.06f}, {1.0f, 0.65f, 0.3f}, {0.1f, 0.35f, 0.6f}}};
}

// Products apply from the right: At(p) * Turn(90, x) turns the mesh about the origin and then
// moves it to p.
glm::mat4 At(glm::vec3 p) { return glm::translate(glm::mat4(1), p); }
glm::mat4 Turn(float deg, glm::vec3 axis) { return glm::rotate(glm::mat4(1), glm::radians(deg), axis); }
Mesh Placed(Mesh mesh, const glm::mat4& m) {
  mesh.Transform(m);
  return mesh;
}

// A box whose bottom centre is at `base`.
Mesh Block(glm::vec3 size, glm::vec3 base, float bevel) {
  // RoundedBox is centred, so it is lifted by half its height: the floor, 0.1 high with its base
  // at -0.1, ends at y 0.
  return Placed(RoundedBox(size / 2.0f, bevel, 2), At(base + glm::vec3(0, size.y / 2, 0)));
}

// A cylinder from `a` to `b`.
Mesh Rod(glm::vec3 a, glm::vec3 b, float radius, int segments = 12) {
  const glm::vec3 d = b - a;
  const float length = glm::length(d);
  Mesh rod = Cylinder(radius, length, segments);
  // The cylinder stands along +y and is turned onto dir about the axis perpendicular to both. a
  // and b must differ, or dir divides by zero. The cross product vanishes for a vertical rod,
  // which needs no turn when it runs up and half a turn when it runs down.
  const glm::vec3 up(0, 1, 0), dir = d / length;
  const glm::vec3 axis = glm::cross(up, dir);
  glm::mat4 m = At(a);
  if (glm::length(axis) > 1e-6f)
    m *= glm::rotate(glm::mat4(1), std::acos(glm::clamp(glm::dot(up, dir), -1.0f, 1.0f)), glm::normalize(axis));
  else if (dir.y < 0)
    m *= Turn(180, {1, 0, 0});
  return Placed(rod, m);
}

class SetBuilder {
 public:
  SetBuilder(GltfBuilder& b, const Palette& p) : b_(b) {
    for (const MaterialLook* shape : {&p.floor, &p.inlay, &p.wall, &p.panel, &p.glow, &p.frame, &p.screen, &p.desk,
                                      &p.deskTop, &p.metal, &p.lamp, &p.pot, &p.leaves, &p.camera})
      materials_.push_back(b.AddMaterial(*shape));
    root_ = b.AddNode("StudioSet");
  }
  enum {
    kFloor,
    kInlay,
    kWall,
    kPanel,
    kGlow,
    kFrame,
    kScreen,
    kDesk,
    kDeskTop,
    kMetal,
    kLamp,
    kPot,
    kLeaves,
    kCamera
  };

  // A node holding one primitive per material used.
  int Node(const std::string& name, const std::vector<std::pair<int, Mesh>>& parts, glm::vec3 at = glm::vec3(0),
           float turnY = 0.0f) {
    // Parts of one material become one primitive: a light stand's six metal pieces and its lamp
    // end up as two. The parts carry the enum's values, while the primitives hold the ids that
    // AddMaterial returned.
    std::vector<Primitive> primitives;
    for (const auto& [material, mesh] : parts) {
      bool merged = false;
      for (auto& prim : primitives) {
        if (prim.material == materials_[material]) {
          prim.mesh.Append(mesh);
          merged = true;
        }
      }
      if (!merged) primitives.push_back({mesh, materials_[material]});
    }
    const int node = b_.AddNode(name, root_, at, glm::angleAxis(glm::radians(turnY), glm::vec3(0, 1, 0)));
    b_.SetMesh(node, b_.AddMesh(name, primitives));
    return node;
  }

 private:
  GltfBuilder& b_;
  std::vector<int> materials_;
  int root_;
};

void LightStand(SetBuilder& set, const std::string& name, glm::vec3 at, glm::vec3 aimAt, float height) {
  std::vector<std::pair<int, Mesh>> parts;
  for (int leg = 0; leg < 3; ++leg) {
    const float a = glm::radians(120.0f * leg + 30.0f);
    parts.push_back(
        {SetBuilder::kMetal, Rod({0.45f * std::sin(a), 0.0f, 0.45f * std::cos(a)}, {0, 0.6f, 0}, 0.015f, 8)});
  }
  parts.push_back({SetBuilder::kMetal, Rod({0, 0.0f, 0}, {0, height, 0}, 0.022f)});
  // The lamp head turned toward the aim point.
  const glm::vec3 head(0, height + 0.12f, 0);
  // The parts are built around the stand's foot and Node moves them to at, so at counts for the
  // direction but not for the aim matrix. The first stand, its head at (3.4, 2.32, 0), gets a yaw
  // of about -60 degrees and a pitch of 12, which is downward.
  const glm::vec3 dir = glm::normalize(aimAt - (at + head));
  const float yaw = std::atan2(dir.x, dir.z), pitch = -std::asin(dir.y);
  const glm::mat4 aim =
      At(head) * glm::rotate(glm::mat4(1), yaw, {0, 1, 0}) * glm::rotate(glm::mat4(1), pitch, {1, 0, 0});
  const glm::mat4 lens = aim * Turn(90, {1, 0, 0});  // cylinder axis along the aim
  // Shifting by half the length centres the housing on the head, from -0.15 to 0.15 along the aim.
  // The lamp disc spans 0.145 to 0.165, so it shows 0.015 beyond the rim.
  parts.push_back({SetBuilder::kMetal, Placed(Cylinder(0.17f, 0.3f, 20), lens * At({0, -0.15f, 0}))});
  parts.push_back({SetBuilder::kLamp, Placed(Cylinder(0.15f, 0.02f, 20), lens * At({0, 0.145f, 0}))});
  parts.push_back(
      {SetBuilder::kMetal, Placed(RoundedBox({0.2f, 0.02f, 0.02f}, 0.008f, 2), At(head + glm::vec3(0, -0.11f, 0)))});
  set.Node(name, parts, at);
}

void Plant(SetBuilder& set, const std::string& name, glm::vec3 at) {
  std::vector<std::pair<int, Mesh>> parts;
  parts.push_back(
      {SetBuilder::kPot, Loft({{{0, 0, 0}, 0.22f, 0.22f}, {{0, 0.55f, 0}, 0.3f, 0.3f}, {{0, 0.6f, 0}, 0.32f, 0.32f}},
                              24, 2.0f, true, true)});
  // Each centre goes with the size at the same index, and the loop's count has to follow both
  // arrays. The ellipsoids overlap into one crown that reaches up to about y 1.61.
  const glm::vec3 clusters[] = {
      {0, 1.1f, 0}, {0.18f, 0.95f, 0.1f}, {-0.16f, 0.9f, -0.08f}, {0.05f, 1.35f, -0.05f}, {-0.1f, 1.2f, 0.14f}};
  const float sizes[] = {0.32f, 0.24f, 0.26f, 0.22f, 0.2f};
  for (int i = 0; i < 5; ++i)
    parts.push_back({SetBuilder::kLeaves,
                     Placed(Ellipsoid(glm::vec3(sizes[i], sizes[i] * 1.2f, sizes[i]), 12, 8), At(clusters[i]))});
  parts.push_back({SetBuilder::kPot, Rod({0, 0.55f, 0}, {0, 0.9f, 0}, 0.03f, 8)});
  set.Node(name, parts, at);
}

// Built with its lens toward +z and turned as a whole by the node. The call's -30 degrees point it
// along (-0.5, 0, 0.87), in toward the stage.
void StudioCamera(SetBuilder& set, glm::vec3 at, float turnY) {
  std::vector<std::pair<int, Mesh>> parts;
  for (int leg = 0; leg < 3; ++leg) {
    const float a = glm::radians(120.0f * leg);
    parts.push_back({SetBuilder::kMetal, Rod({0.5f * std::sin(a), 0.0f, 0.5f * std::cos(a)}, {0, 0.7f, 0}, 0.018f, 8)});
  }
  parts.push_back({SetBuilder::kMetal, Rod({0, 0.6f, 0}, {0, 1.25f, 0}, 0.05f)});
  parts.push_back({SetBuilder::kCamera, Block({0.3f, 0.32f, 0.55f}, {0, 1.28f, 0}, 0.04f)});
  parts.push_back(
      {SetBuilder::kCamera, Placed(Cylinder(0.09f, 0.25f, 20), At({0, 1.44f, 0.25f}) * Turn(90, {1, 0, 0}))});
  parts.push_back(
      {SetBuilder::kScreen, Placed(Cylinder(0.07f, 0.01f, 20), At({0, 1.44f, 0.5f}) * Turn(90, {1, 0, 0}))});
  parts.push_back({SetBuilder::kCamera, Block({0.24f, 0.16f, 0.04f}, {0, 1.5f, -0.3f}, 0.01f)});
  parts.push_back({SetBuilder::kMetal, Rod({0, 1.3f, -0.25f}, {0.35f, 1.05f, -0.6f}, 0.015f, 8)});
  parts.push_back({SetBuilder::kMetal, Rod({0, 1.3f, -0.25f}, {-0.35f, 1.05f, -0.6f}, 0.015f, 8)});
  set.Node("StudioCamera", parts, at, turnY);
}

}  // namespace

std::optional<std::string> StudioSetGlb(StudioPalette which, std::string* error) {
  GltfBuilder b;
  Palette palette = Colours(which);
  std::string why;
  const auto picture = ScreenPicturePng(palette.show, kScreenPictureWidth, kScreenPictureHeight, &why);
  if (!picture) {
    if (error) *error = why;
    return std::nullopt;
  }
  // The texture has to be in the look before the SetBuilder below passes it to AddMaterial.
  palette.screen.baseColorTexture = b.AddPngTexture("ScreenPicture", *picture);
  SetBuilder set(b, palette);
  using S = SetBuilder;

  set.Node("Floor", {{S::kFloor, Block({24, 0.1f, 22}, {0, -0.1f, 1}, 0.0f)}});
  // The layers end at different heights so that no two tops share a plane: the inlay at 0.012
  // above a wider floor-coloured disc at 0.006, which shows as a ring 0.06 wide. The glow is a
  // Loft without caps, only an upright band 0.014 high around them.
  set.Node("Stage",
           {{S::kInlay, Placed(Cylinder(3.0f, 0.012f, 64), At({0, 0, 2.2f}))},
            {S::kGlow, Placed(Loft({{{0, 0, 0}, 3.08f, 3.08f}, {{0, 0.014f, 0}, 3.08f, 3.08f}}, 64), At({0, 0, 2.2f}))},
            {S::kFloor, Placed(Cylinder(3.06f, 0.006f, 64), At({0, 0, 2.2f}))}});

  // Back wall with pillars and a light line along its foot.
  {
    // The wall's front is at z 6.15. The pillars reach from 6.0 to 6.2, so they are sunk into it
    // and also cover the light lines, which come forward only to 6.11.
    std::vector<std::pair<int, Mesh>> parts{{S::kWall, Block({18, 6.5f, 0.3f}, {0, 0, 6.3f}, 0.0f)}};
    for (float x : {-4.4f, 4.4f, -7.4f, 7.4f})
      parts.push_back({S::kPanel, Block({0.7f, 6.5f, 0.2f}, {x, 0, 6.1f}, 0.05f)});
    parts.push_back({S::kGlow, Block({18, 0.06f, 0.04f}, {0, 0.3f, 6.13f}, 0.0f)});
    parts.push_back({S::kGlow, Block({18, 0.06f, 0.04f}, {0, 5.4f, 6.13f}, 0.0f)});
    set.Node("BackWall", parts);
  }
  // Side walls turned in toward the stage.
  {
    // Panel and glow are thicker than the wall, 0.34 and 0.36 against 0.3, so they stand out on
    // both faces and one list serves both sides. At 55 degrees the left wall runs from about (8.5,
    // 6.5) in x and z, by the back wall, out to (12.5, 0.7).
    std::vector<std::pair<int, Mesh>> left{{S::kWall, Block({7, 6.5f, 0.3f}, {0, 0, 0}, 0.0f)},
                                           {S::kPanel, Block({7, 0.5f, 0.34f}, {0, 2.0f, 0}, 0.05f)},
                                           {S::kGlow, Block({7, 0.05f, 0.36f}, {0, 2.22f, 0}, 0.0f)}};
    set.Node("SideWall_L", left, {10.5f, 0, 3.6f}, 90.0f - 35.0f);
    set.Node("SideWall_R", left, {-10.5f, 0, 3.6f}, -90.0f + 35.0f);
  }
  // The screen: a bevelled frame on the wall around a quad facing the studio
  // (-z); its UVs run from the viewer's top left (u 0, v 0).
  const float sw = 6.4f, sh = 3.6f, frame = 0.16f;
  // The picture's quad lies in this plane, with the frame's front 0.02 before it and the backing
  // box's front 0.02 behind it, so neither shares its plane.
  const glm::vec3 screenAt(0, 2.75f, 5.9f);
  {
    std::vector<std::pair<int, Mesh>> parts;
    parts.push_back({S::kFrame, Placed(RoundedBox({sw / 2 + frame, frame / 2, 0.06f}, 0.03f),
                                       At(screenAt + glm::vec3(0, sh / 2 + frame / 2, 0.04f)))});
    parts.push_back({S::kFrame, Placed(RoundedBox({sw / 2 + frame, frame / 2, 0.06f}, 0.03f),
                                       At(screenAt + glm::vec3(0, -sh / 2 - frame / 2, 0.04f)))});
    parts.push_back({S::kFrame, Placed(RoundedBox({frame / 2, sh / 2, 0.06f}, 0.03f),
                                       At(screenAt + glm::vec3(sw / 2 + frame / 2, 0, 0.04f)))});
    parts.push_back({S::kFrame, Placed(RoundedBox({frame / 2, sh / 2, 0.06f}, 0.03f),
                                       At(screenAt + glm::vec3(-sw / 2 - frame / 2, 0, 0.04f)))});
    parts.push_back(
        {S::kWall, Placed(RoundedBox({sw / 2, sh / 2, 0.04f}, 0.0f), At(screenAt + glm::vec3(0, 0, 0.06f)))});
    parts.push_back({S::kGlow, Block({sw + 2 * frame, 0.04f, 0.05f},
                                     screenAt + glm::vec3(0, -sh / 2 - frame - 0.12f, 0.04f), 0.0f)});
    set.Node("ScreenFrame", parts);
    Mesh quad;
    const glm::vec3 n(0, 0, -1);
    // Looking along +z with +y up, +x is on the left, so the corners at +x get u 0. Swapping them
    // would mirror the picture.
    const auto a = quad.AddVertex({sw / 2, sh / 2, 0}, n, {0, 0});
    const auto c = quad.AddVertex({-sw / 2, sh / 2, 0}, n, {1, 0});
    const auto d = quad.AddVertex({-sw / 2, -sh / 2, 0}, n, {1, 1});
    const auto e = quad.AddVertex({sw / 2, -sh / 2, 0}, n, {0, 1});
    quad.AddTriangle(a, c, d);
    quad.AddTriangle(a, d, e);
    quad.OrientTriangles();
    set.Node("Screen", {{S::kScreen, quad}}, screenAt);
  }
  // The news desk in front of the presenter: a top over a front panel with
  // a light line and two side cheeks.
  {
    const float z = 1.32f;
    std::vector<std::pair<int, Mesh>> parts;
    parts.push_back({S::kDeskTop, Block({2.6f, 0.06f, 0.78f}, {0, 0.92f, z}, 0.025f)});
    parts.push_back({S::kDesk, Block({2.45f, 0.9f, 0.08f}, {0, 0.02f, z - 0.3f}, 0.03f)});
    parts.push_back({S::kDesk, Block({0.08f, 0.9f, 0.66f}, {1.2f, 0.02f, z}, 0.03f)});
    parts.push_back({S::kDesk, Block({0.08f, 0.9f, 0.66f}, {-1.2f, 0.02f, z}, 0.03f)});
    parts.push_back({S::kDesk, Block({2.5f, 0.03f, 0.7f}, {0, 0.0f, z}, 0.01f)});
    parts.push_back({S::kGlow, Block({2.3f, 0.05f, 0.02f}, {0, 0.72f, z - 0.35f}, 0.0f)});
    // Turned by -90 degrees, the discs grow toward -z, the viewer's side. The glowing one ends at
    // z - 0.369 and the panel one at z - 0.36, so the glow stands 0.009 proud.
    parts.push_back({S::kPanel, Placed(Cylinder(0.2f, 0.02f, 32), At({0, 0.45f, z - 0.34f}) * Turn(-90, {1, 0, 0}))});
    parts.push_back({S::kGlow, Placed(Cylinder(0.12f, 0.024f, 32), At({0, 0.45f, z - 0.345f}) * Turn(-90, {1, 0, 0}))});
    // A laptop and a mug on the top.
    parts.push_back({S::kMetal, Block({0.36f, 0.02f, 0.25f}, {0.7f, 0.98f, z + 0.05f}, 0.008f)});
    parts.push_back({S::kMetal, Placed(RoundedBox({0.18f, 0.12f, 0.008f}, 0.006f, 2),
                                       At({0.7f, 1.1f, z + 0.19f}) * Turn(-15, {1, 0, 0}))});
    parts.push_back({S::kPot, Loft({{{-0.75f, 0.98f, z}, 0.04f, 0.04f}, {{-0.75f, 1.09f, z}, 0.045f, 0.045f}}, 16, 2.0f,
                                   true, false)});
    set.Node("Desk", parts);
  }
  // Lights on stands, in front of the stage and behind it, aimed at the presenter.
  const glm::vec3 presenter(0, 1.5f, 2.0f);
  LightStand(set, "LightStand_FL", {3.4f, 0, 0.0f}, presenter, 2.2f);
  LightStand(set, "LightStand_FR", {-3.4f, 0, 0.0f}, presenter, 2.2f);
  LightStand(set, "LightStand_BL", {5.2f, 0, 4.6f}, presenter, 2.6f);
  LightStand(set, "LightStand_BR", {-5.2f, 0, 4.6f}, presenter, 2.6f);
  // A truss over the stage with spot cans.
  {
    std::vector<std::pair<int, Mesh>> parts;
    for (float y : {5.0f, 5.3f})
      for (float z : {0.4f, 0.7f}) parts.push_back({S::kMetal, Rod({-5, y, z}, {5, y, z}, 0.03f, 8)});
    // Steps of 0.5 are exact in float, and the bound just above 5 lets the last cross stand at the
    // end: 21 in all.
    for (float x = -5; x < 5.01f; x += 0.5f) {
      parts.push_back({S::kMetal, Rod({x, 5.0f, 0.4f}, {x, 5.3f, 0.7f}, 0.012f, 6)});
      parts.push_back({S::kMetal, Rod({x, 5.3f, 0.4f}, {x, 5.0f, 0.7f}, 0.012f, 6)});
    }
    for (float x : {-3.5f, -1.2f, 1.2f, 3.5f}) {
      // From the right: centre the can on its pivot, tip it by 150 degrees, move the pivot into
      // place. Its +y end then points along (0, -0.87, 0.5), down and toward the stage, and the
      // lamp disc goes on that end at 0.36.
      const glm::mat4 can = At({x, 4.75f, 0.55f}) * Turn(150, {1, 0, 0}) * At({0, -0.18f, 0});
      parts.push_back({S::kMetal, Placed(Cylinder(0.12f, 0.36f, 16), can)});
      parts.push_back({S::kLamp, Placed(Cylinder(0.1f, 0.01f, 16), can * At({0, 0.36f, 0}))});
      parts.push_back({S::kMetal, Rod({x, 4.75f, 0.55f}, {x, 5.0f, 0.55f}, 0.02f, 6)});
    }
    set.Node("Truss", parts);
  }
  Plant(set, "Plant_L", {5.6f, 0, 5.3f});
  Plant(set, "Plant_R", {-5.6f, 0, 5.3f});
  StudioCamera(set, {2.8f, 0, -1.8f}, -30.0f);
  return b.Glb(error);
}

}  // namespace art
