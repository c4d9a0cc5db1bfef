// The presenter model: a skinned figure and its animations, written as a GLB.
//
// Sections:
//   - Maths: Euler, Smooth
//   - Skeleton: JointEntry, kJoints, Joint
//   - Head shapes: OnFace, Placed, HairCap
//   - Skinning: Parts, Add, Rigid, TorsoBinding
//   - Body: BuildArm, BuildBody, BuildHead
//   - Animation: Sample, SpeakTracks, GreetTracks
//   - The model: PresenterGlb

#include <tools/art/Presenter.h>

#include <tools/art/GltfBuilder.h>
#include <tools/art/Shapes.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <functional>
#include <map>

namespace art {

namespace {
// ---- Maths ----

constexpr float kPi = 3.14159265358979f;

// The product applies the z turn first, then x, then y about the model's axes, so changing the
// order changes poses that use more than one angle. A negative x angle swings a hanging arm
// forward to +z.
glm::quat Euler(float xDeg, float yDeg, float zDeg) {
  return glm::angleAxis(glm::radians(yDeg), glm::vec3(0, 1, 0)) *
         glm::angleAxis(glm::radians(xDeg), glm::vec3(1, 0, 0)) *
         glm::angleAxis(glm::radians(zDeg), glm::vec3(0, 0, 1));
}

// Values outside 0..1 are clamped, so callers can pass a plain ratio such as (t - start) / length.
// The slope is zero at both ends, which lets motions and shape falloffs start and stop without a
// kink.
float Smooth(float t) {
  t = std::fmin(std::fmax(t, 0.0f), 1.0f);
  return t * t * (3 - 2 * t);
}

// ---- Skeleton ----

// Rest positions of the joints (model space); every joint's rest rotation is
// the identity, so the bind pose is translations only.
struct JointEntry {
  const char* name;
  // The parent is looked up by name among the earlier rows only, so a parent has to stand above
  // its children. A name not found there leaves the joint hanging directly from the root node.
  const char* parent;
  glm::vec3 position;
};
// Rows must stay in the order of enum Joint, because the enum values index this table and the node
// list built from it.
constexpr JointEntry kJoints[] = {
    {"Hips", nullptr, {0, 0.95f, 0}},
    {"Spine", "Hips", {0, 1.08f, 0}},
    {"Neck", "Spine", {0, 1.46f, 0}},
    {"Head", "Neck", {0, 1.54f, 0}},
    {"Jaw", "Head", {0, 1.61f, 0.0f}},
    {"Shoulder_L", "Spine", {0.06f, 1.40f, 0}},
    {"UpperArm_L", "Shoulder_L", {0.20f, 1.40f, 0}},
    {"LowerArm_L", "UpperArm_L", {0.22f, 1.13f, 0}},
    {"Hand_L", "LowerArm_L", {0.235f, 0.89f, 0}},
    {"Shoulder_R", "Spine", {-0.06f, 1.40f, 0}},
    {"UpperArm_R", "Shoulder_R", {-0.20f, 1.40f, 0}},
    {"LowerArm_R", "UpperArm_R", {-0.22f, 1.13f, 0}},
    {"Hand_R", "LowerArm_R", {-0.235f, 0.89f, 0}},
};
enum Joint {
  kHips,
  kSpine,
  kNeck,
  kHead,
  kJaw,
  kShoulderL,
  kUpperArmL,
  kLowerArmL,
  kHandL,
  kShoulderR,
  kUpperArmR,
  kLowerArmR,
  kHandR,
  kJointCount
};
// Adding this to a left joint gives its right twin, here 9 - 5 = 4, so kUpperArmL 6 becomes
// kUpperArmR 10. It holds while both arms list the same joints in the same order.
constexpr int kSideOffset = kShoulderR - kShoulderL;

// ---- Head shapes ----

constexpr glm::vec3 kHeadCentre{0, 1.655f, 0.012f};
constexpr glm::vec3 kHeadRadii{0.105f, 0.128f, 0.115f};

// The point of the head's surface in front of (x, y).
glm::vec3 OnFace(float x, float y, float lift = 0.0f) {
  // Solves the head ellipsoid for its front z. Outside the outline the root is held at 0, so the
  // result falls back to the centre's z instead of NaN. The lift is added along z, not along the
  // surface normal, and the reshaping of the lower skull in BuildHead is not taken into account.
  const float dx = x / kHeadRadii.x, dy = (y - kHeadCentre.y) / kHeadRadii.y;
  const float z = kHeadCentre.z + kHeadRadii.z * std::sqrt(std::fmax(0.0f, 1 - dx * dx - dy * dy));
  return {x, y, z + lift};
}

Mesh Placed(Mesh mesh, const glm::mat4& m) {
  mesh.Transform(m);
  return mesh;
}
glm::mat4 At(glm::vec3 p) { return glm::translate(glm::mat4(1), p); }

// Hair: a shell over the skull down to a hairline that sits high on the
// forehead and low at the nape.
Mesh HairCap() {
  Mesh mesh;
  const int segments = 32, rows = 10;
  const glm::vec3 radii = kHeadRadii * glm::vec3(1.1f, 1.08f, 1.1f);
  const glm::vec3 centre = kHeadCentre + glm::vec3(0, 0.008f, -0.006f);
  for (int r = 0; r <= rows; ++r) {
    // The last column repeats the first position, so the texture coordinate can reach 1 at the
    // seam instead of jumping back to 0.
    for (int s = 0; s <= segments; ++s) {
      const float lon = 2 * kPi * s / segments;  // 0 at the front (+z)
      // This is 1 at the face, 0.5 over the ears and 0 at the nape, and steers the height of the
      // hairline.
      const float front = 0.5f + 0.5f * std::cos(lon);
      // Hairline latitude: 30 degrees above the middle at the forehead, 35 below at the back.
      // Parted on one side: the hair comes lower over the other temple.
      const float low = glm::radians(-35.0f + 68.0f * std::pow(front, 0.8f) - 8.0f * front * std::sin(lon));
      // Rows climb from the hairline to the crown, whatever height the hairline has in that
      // column. It comes to -35 + 68 = 33 degrees at the front and -35 at the back; over the ears
      // it is about 0 on the +x side and 8 on the -x side.
      const float lat = low + (kPi / 2 - low) * r / rows;
      const glm::vec3 unit(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon));
      // The extra factor raises the upper half by up to 12 percent at the crown and leaves points
      // below the middle as they are.
      const glm::vec3 p = centre + unit * radii * glm::vec3(1, 1 + 0.12f * std::fmax(0.0f, unit.y), 1);
      mesh.AddVertex(p, unit / radii, {float(s) / segments, float(r) / rows});
    }
  }
  const auto row = static_cast<std::uint32_t>(segments + 1);
  for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(rows); ++r) {
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
      const std::uint32_t a = r * row + s;
      mesh.AddTriangle(a, a + 1, a + row + 1);
      // The top row collapses into one point at the crown, so the second triangle of a cell there
      // would have no area and is left out.
      if (r + 1 < static_cast<std::uint32_t>(rows)) mesh.AddTriangle(a, a + row + 1, a + row);
    }
  }
  mesh.OrientTriangles();
  return mesh;
}

// ---- Skinning ----

struct Parts {
  // Pieces that share a material are merged into one mesh, which PresenterGlb later turns into one
  // primitive. Body and head stay apart because only the head mesh is given the morph target name.
  std::map<int, Mesh> body;  // by material
  std::map<int, Mesh> head;
};

// Binds a copy before merging it, so each piece keeps its own weight rule inside the shared mesh.
// The rule sees bind pose positions in model space, so a piece has to be placed, shaped and
// morphed before it comes here.
void Add(std::map<int, Mesh>& to, int material, const Mesh& mesh, const std::function<SkinBinding(glm::vec3)>& bind) {
  Mesh part = mesh;
  part.Bind(bind);
  to[material].Append(part);
}

std::function<SkinBinding(glm::vec3)> Rigid(int joint) {
  return [joint](glm::vec3) { return SkinBinding::Rigid(joint); };
}

// Torso and pelvis: the hips below the waist, the spine above, the
// shoulders near the arms, the neck at the collar.
SkinBinding TorsoBinding(glm::vec3 p) {
  // The first matching case wins. The waist blends over y 0.98 to 1.05, half and half at 1.015,
  // and reaches full spine just where the next cases begin. Ratios are handed to Blend as they
  // are, so points below 0.98 give negative values.
  if (p.y < 1.05f) return SkinBinding::Blend(kHips, kSpine, (p.y - 0.98f) / 0.07f);
  // Being tested before the collar, this takes points that satisfy both. At |x| = 0.165 the
  // shoulder's share is 0.035 / 0.07 = 0.5.
  if (std::fabs(p.x) > 0.13f && p.y > 1.30f)
    return SkinBinding::Blend(kSpine, p.x > 0 ? kShoulderL : kShoulderR, (std::fabs(p.x) - 0.13f) / 0.07f);
  if (p.y > 1.44f) return SkinBinding::Blend(kSpine, kNeck, (p.y - 1.44f) / 0.04f);
  return SkinBinding::Rigid(kSpine);
}

// ---- Body ----

void BuildArm(Parts& parts, int jacket, int shirt, int skin, float side) {
  // A positive side is the left arm at +x and a negative one the right. The same sign mirrors the
  // x offsets below, while the joint positions come already mirrored from kJoints.
  const int o = side > 0 ? 0 : kSideOffset;
  const auto pos = [&](int joint) {
    glm::vec3 p = kJoints[joint].position;
    return p;
  };
  const glm::vec3 shoulder = pos(kUpperArmL + o), elbow = pos(kLowerArmL + o), wrist = pos(kHandL + o);
  auto along = [](glm::vec3 a, glm::vec3 b, float t) { return a + (b - a) * t; };
  std::vector<Ring> upper, lower;
  // A ring of radius 0 closes the sleeve to a point. The rings run past the elbow to 1.06 and the
  // forearm starts at -0.06, so the two sleeves overlap and a bent elbow shows no gap. Both are
  // 0.046 wide at the joint itself.
  upper.push_back({shoulder + glm::vec3(0, 0.03f, 0), 0.0f, 0.0f});
  upper.push_back({shoulder + glm::vec3(0, 0.02f, 0), 0.045f, 0.045f});
  for (float t : {0.0f, 0.3f, 0.7f, 1.06f})
    upper.push_back({along(shoulder, elbow, t), 0.058f - 0.012f * t, 0.058f - 0.012f * t});
  for (float t : {-0.06f, 0.5f, 0.92f, 1.0f})
    lower.push_back({along(elbow, wrist, t), 0.046f - 0.01f * t, 0.046f - 0.01f * t});
  lower.push_back({wrist + glm::vec3(0, -0.002f, 0), 0.0f, 0.0f});
  // The rings were listed from the shoulder down; reversing makes them run upward like the other
  // Loft calls.
  std::reverse(upper.begin(), upper.end());
  std::reverse(lower.begin(), lower.end());
  // The weight passes to the forearm across 0.06 centred on the elbow: with the elbow at y 1.13 it
  // is 0 at 1.16, 0.5 at 1.13 and 1 at 1.10.
  Add(parts.body, jacket, Loft(upper, 16),
      [&](glm::vec3 p) { return SkinBinding::Blend(kUpperArmL + o, kLowerArmL + o, (elbow.y + 0.03f - p.y) / 0.06f); });
  Add(parts.body, jacket, Loft(lower, 16),
      [&](glm::vec3 p) { return SkinBinding::Blend(kLowerArmL + o, kHandL + o, (wrist.y + 0.02f - p.y) / 0.03f); });
  Add(parts.body, jacket,
      Placed(Ellipsoid({0.064f, 0.055f, 0.062f}, 16, 10), At(shoulder + glm::vec3(-0.018f * side, -0.004f, 0))),
      [&](glm::vec3 p) {
        // The ball over the joint is shared evenly at |x| = 0.20, where the upper arm joint sits,
        // so it fills the seam when the arm lifts.
        return SkinBinding::Blend(kShoulderL + o, kUpperArmL + o, (std::fabs(p.x) - 0.17f) / 0.06f);
      });
  // Shirt cuff, then the hand (a mitten with a thumb), palm turned in.
  Add(parts.body, shirt,
      Loft({{wrist + glm::vec3(0.0f, -0.01f, 0), 0.036f, 0.036f}, {wrist + glm::vec3(0, 0.012f, 0), 0.038f, 0.038f}},
           16, 2.0f, true, true),
      Rigid(kLowerArmL + o));
  // The palm reaches 0.055 up from its centre, to 0.005 below the wrist, while the cuff goes down
  // to 0.01 below it. That overlap hides the hand's top edge.
  const glm::vec3 palm = wrist + glm::vec3(0.004f * side, -0.06f, 0.008f);
  Add(parts.body, skin, Placed(Ellipsoid({0.024f, 0.055f, 0.042f}, 16, 12), At(palm)), Rigid(kHandL + o));
  Add(parts.body, skin,
      Placed(Ellipsoid({0.013f, 0.03f, 0.013f}, 10, 8),
             At(palm + glm::vec3(-0.012f * side, 0.012f, 0.035f)) *
                 glm::mat4_cast(glm::angleAxis(glm::radians(25.0f), glm::vec3(1, 0, 0)))),
      Rigid(kHandL + o));
}

// Builds the clothed figure below the head in bind pose, straight in model space, and ends with
// the two arms. The materials are plain ints and BuildArm takes them in a different order, so a
// swapped argument still compiles and just colours the wrong piece.
void BuildBody(Parts& parts, int skin, int jacket, int shirt, int tie, int trousers, int shoes) {
  // Legs and shoes: static, bound to the hips.
  for (float side : {-1.0f, 1.0f}) {
    // The skeleton has no leg joints. The top ring moves inward to 0.7 of x and ends at y 0.98,
    // inside the pelvis piece, which hides the open end.
    const float x = 0.095f * side;
    Add(parts.body, trousers,
        Loft({{{x, 0.06f, 0}, 0.05f, 0.055f},
              {{x, 0.45f, 0.0f}, 0.058f, 0.062f},
              {{x, 0.85f, 0}, 0.078f, 0.08f},
              {{x * 0.7f, 0.98f, 0}, 0.09f, 0.09f}},
             16, 2.0f, true, false),
        Rigid(kHips));
    Add(parts.body, shoes, Placed(RoundedBox({0.052f, 0.04f, 0.12f}, 0.035f), At({x * 1.05f, 0.04f, 0.035f})),
        Rigid(kHips));
  }
  // The pelvis goes up to y 1.0 inside the jacket, which starts at 0.90 and is slightly wider.
  // Sharing TorsoBinding makes both bend alike at the waist, so the trousers do not poke through.
  Add(parts.body, trousers,
      Loft({{{0, 0.80f, 0}, 0.0f, 0.0f},
            {{0, 0.82f, 0}, 0.14f, 0.09f},
            {{0, 0.92f, 0}, 0.165f, 0.105f},
            {{0, 1.0f, 0}, 0.16f, 0.1f}},
           24, 2.5f),
      TorsoBinding);
  // The jacket: a rounded, slightly boxy torso closing at the collar.
  Add(parts.body, jacket,
      Loft({{{0, 0.90f, 0}, 0.0f, 0.0f},
            {{0, 0.91f, 0}, 0.172f, 0.112f},
            {{0, 1.05f, 0.003f}, 0.162f, 0.104f},
            {{0, 1.20f, 0.008f}, 0.172f, 0.11f},
            {{0, 1.33f, 0.006f}, 0.198f, 0.115f},
            {{0, 1.41f, 0.0f}, 0.19f, 0.105f},
            {{0, 1.455f, -0.005f}, 0.12f, 0.08f},
            {{0, 1.47f, -0.005f}, 0.0f, 0.0f}},
           28, 2.6f),
      TorsoBinding);
  // Shirt front: a V of white between the lapels, a tie down the middle.
  {
    Mesh v;
    // The jacket's front is furthest forward at the ring at y 1.33, at 0.006 + 0.115 = 0.121, so
    // this depth puts the shirt just before it. A deeper jacket needs a larger value here.
    const float zAt = 0.123f;
    const auto a = v.AddVertex({-0.07f, 1.445f, zAt - 0.005f}, {0, 0.2f, 1}, {0, 1});
    const auto b = v.AddVertex({0.07f, 1.445f, zAt - 0.005f}, {0, 0.2f, 1}, {1, 1});
    const auto c = v.AddVertex({0.0f, 1.22f, zAt + 0.008f}, {0, 0, 1}, {0.5f, 0});
    v.AddTriangle(a, c, b);
    v.OrientTriangles();
    // The two upper corners, at y 1.445, take 0.005 / 0.04 = 0.125 of the neck; the lower tip
    // follows the spine.
    Add(parts.body, shirt, v, TorsoBinding);
    Mesh knot = Placed(RoundedBox({0.016f, 0.014f, 0.01f}, 0.006f, 2), At({0, 1.42f, zAt + 0.003f}));
    Mesh blade = Placed(RoundedBox({0.017f, 0.09f, 0.006f}, 0.005f, 2),
                        At({0, 1.32f, zAt + 0.008f}) * glm::mat4_cast(Euler(-6, 0, 0)));
    Add(parts.body, tie, knot, TorsoBinding);
    Add(parts.body, tie, blade, TorsoBinding);
  }
  // Neck, with the shirt's collar round its foot.
  Add(parts.body, skin,
      Loft(
          {{{0, 1.43f, -0.005f}, 0.054f, 0.052f}, {{0, 1.50f, 0.0f}, 0.05f, 0.05f}, {{0, 1.6f, -0.005f}, 0.05f, 0.05f}},
          16),
      [](glm::vec3 p) { return SkinBinding::Blend(kNeck, kHead, (p.y - 1.50f) / 0.04f); });
  // The blend has the same limits as the collar case of TorsoBinding, so the shirt collar and the
  // top of the jacket move together.
  Add(parts.body, shirt,
      Loft({{{0, 1.44f, -0.003f}, 0.066f, 0.064f}, {{0, 1.485f, 0.0f}, 0.06f, 0.058f}}, 20, 2.0f, false, true),
      [](glm::vec3 p) { return SkinBinding::Blend(kSpine, kNeck, (p.y - 1.44f) / 0.04f); });
  BuildArm(parts, jacket, shirt, skin, 1.0f);
  BuildArm(parts, jacket, shirt, skin, -1.0f);
}

// Builds the head around one ellipsoid and sets the features on its surface with OnFace. The
// skull, the mouth opening and the lower lip carry morph offsets that have to agree, as together
// they make up "mouthOpen".
void BuildHead(Parts& parts, int skin, int hair, int eyeWhite, int iris, int mouth, int lips) {
  auto headBind = [](glm::vec3 p) {
    // The chin follows the jaw.
    const float chin = (1.595f - p.y) / 0.03f;
    // The z test keeps the neck side of the skull on the head joint. At y 1.58 the jaw has half
    // the weight, from 1.565 down all of it. Neither animation turns the jaw, so a track for it
    // would add to what the morph does.
    if (p.z > 0.03f && chin > 0) return SkinBinding::Blend(kHead, kJaw, chin);
    return SkinBinding::Rigid(kHead);
  };
  Mesh skull = Placed(Ellipsoid(kHeadRadii, 32, 24), At(kHeadCentre));
  // A narrower jaw and fuller cheeks, shaped from the ellipsoid.
  for (auto& p : skull.positions) {
    // This is 0 from mid-height up and 1 at the bottom, so eyes and brows keep their fit. Squared,
    // it narrows x by 4.5 percent halfway down and 18 at the bottom; the front half also moves
    // forward.
    const float below = std::fmax(0.0f, (kHeadCentre.y - p.y) / kHeadRadii.y);
    p.x *= 1.0f - 0.18f * below * below;
    p.z += 0.012f * below * (p.z > kHeadCentre.z ? 1.0f : 0.0f);
  }
  skull.Morph([](glm::vec3 p) {
    // The two ramps multiply, so the drop fades out toward the cheeks and the back. At y 1.58 and
    // z 0.062 both are 0.5, giving a quarter of the 0.01.
    const float chin = Smooth((1.60f - p.y) / 0.04f) * Smooth((p.z - kHeadCentre.z) / 0.1f);
    return glm::vec3(0, -0.01f * chin, 0);
  });
  Add(parts.head, skin, skull, headBind);
  for (float side : {-1.0f, 1.0f}) {
    Add(parts.head, skin, Placed(Ellipsoid({0.016f, 0.03f, 0.022f}, 12, 8), At({0.103f * side, 1.65f, -0.005f})),
        Rigid(kHead));
    // The negative lift sinks the centre behind the skin, so just the front of the flat ellipsoid
    // shows.
    const glm::vec3 eye = OnFace(0.04f * side, 1.67f, -0.004f);
    Add(parts.head, eyeWhite, Placed(Ellipsoid({0.019f, 0.023f, 0.01f}, 16, 12), At(eye)), Rigid(kHead));
    // The layers must step forward to stay visible: from the eye's centre the white reaches 0.01,
    // the iris 0.0135 and the highlight 0.0155.
    Add(parts.head, iris,
        Placed(Ellipsoid({0.0125f, 0.015f, 0.006f}, 16, 10), At(eye + glm::vec3(0, -0.002f, 0.0075f))), Rigid(kHead));
    // The x offset is not mirrored by side, so both highlights sit on the same side of their iris,
    // as from one light.
    Add(parts.head, eyeWhite,
        Placed(Ellipsoid({0.0035f, 0.0035f, 0.002f}, 8, 6), At(eye + glm::vec3(0.004f, 0.004f, 0.0135f))),
        Rigid(kHead));
    Add(parts.head, hair,
        Placed(RoundedBox({0.02f, 0.0045f, 0.005f}, 0.004f, 2),
               At(OnFace(0.042f * side, 1.708f, 0.002f)) * glm::mat4_cast(Euler(0, 0, 8.0f * side))),
        Rigid(kHead));
  }
  Add(parts.head, skin, Placed(Ellipsoid({0.014f, 0.02f, 0.016f}, 12, 10), At(OnFace(0, 1.635f, -0.006f))),
      Rigid(kHead));
  Add(parts.head, hair, HairCap(), Rigid(kHead));
  // The mouth: a dark opening, closed to a thin smile; "mouthOpen" drops its
  // lower edge into an oval, with the lower lip.
  const glm::vec3 mouthAt = OnFace(0, 1.592f, -0.003f);
  Mesh opening = Placed(Ellipsoid({0.026f, 0.0055f, 0.007f}, 20, 10), At(mouthAt));
  // Corners rise by the full 0.004, the middle stays. This comes before Morph and the binding
  // below, whose height limits are therefore compared with the bent shape.
  for (auto& p : opening.positions) p.y += 0.004f * std::pow((p.x - mouthAt.x) / 0.026f, 2.0f);  // smile
  opening.Morph([mouthAt](glm::vec3 p) {
    // Zero at the corners, which keeps them still, and 1 in the middle. Halfway out it is 0.75, so
    // the lower edge drops 0.018 there instead of 0.024.
    const float across = 1 - std::pow((p.x - mouthAt.x) / 0.026f, 2.0f);
    return p.y < mouthAt.y + 0.0035f ? glm::vec3(0, -0.024f * std::fmax(across, 0.0f), 0)
                                     : glm::vec3(0, 0.002f * across, 0);
  });
  // There is no blending between the two joints, so turning the jaw would part the mouth rather
  // than bend it.
  Add(parts.head, mouth, opening, [mouthAt](glm::vec3 p) {
    return p.y < mouthAt.y + 0.002f ? SkinBinding::Rigid(kJaw) : SkinBinding::Rigid(kHead);
  });
  Mesh lower = Placed(Ellipsoid({0.02f, 0.004f, 0.006f}, 14, 8), At(mouthAt + glm::vec3(0, -0.008f, 0.002f)));
  // The lip starts 0.008 below the mouth's centre and ends 0.028 below it, close to the opening's
  // lower edge at 0.0055 + 0.024 = 0.0295.
  lower.Morph([](glm::vec3) { return glm::vec3(0, -0.02f, 0); });
  Add(parts.head, lips, lower, Rigid(kJaw));
}

// ---- Animation ----

// Keyframes sampled from a function of time over [0, duration].
Track Sample(int node, float duration, float fps, const std::function<glm::quat(float)>& rotation) {
  // Both ends get a key, so 4 seconds at 20 per second give 81 keys. The duration times fps must
  // round to at least 1, since the time is divided by the frame count.
  Track track{node, {}, {}, {}};
  const int frames = static_cast<int>(std::lround(duration * fps));
  for (int i = 0; i <= frames; ++i) {
    const float t = duration * i / frames;
    track.times.push_back(t);
    track.rotations.push_back(glm::normalize(rotation(t)));
  }
  return track;
}

// Talking: four seconds that loop; the head nods and turns, the forearms
// come up and gesture in turn.
std::vector<Track> SpeakTracks(const std::vector<int>& nodes) {
  // The sines below run at whole multiples of w, so the pose at 4 seconds equals the one at 0 and
  // the loop closes. A multiple such as 1.5 would make it jump.
  const float d = 4.0f, w = 2 * kPi / d;
  std::vector<Track> tracks;
  tracks.push_back(Sample(nodes[kSpine], d, 20, [=](float t) {
    return Euler(2.0f * std::sin(w * t), 4.0f * std::sin(w * t + 1.0f), 1.5f * std::sin(2 * w * t));
  }));
  tracks.push_back(Sample(nodes[kNeck], d, 20, [=](float t) { return Euler(3.0f * std::sin(2 * w * t), 0, 0); }));
  tracks.push_back(Sample(nodes[kHead], d, 20, [=](float t) {
    return Euler(4.0f * std::sin(3 * w * t) - 2.0f, 8.0f * std::sin(w * t + 0.5f), 3.0f * std::sin(2 * w * t + 1.2f));
  }));
  for (int side = 0; side < 2; ++side) {
    const int o = side * kSideOffset;
    // The sign mirrors the y and z turns for the right arm, while x is the same for both. The
    // phase puts the right arm half a loop behind.
    const float s = side == 0 ? 1.0f : -1.0f;
    const float phase = side == 0 ? 0.0f : kPi;
    tracks.push_back(Sample(nodes[kUpperArmL + o], d, 20, [=](float t) {
      return Euler(-18.0f - 8.0f * std::sin(w * t + phase), 0, s * (8.0f + 6.0f * std::sin(2 * w * t + phase)));
    }));
    tracks.push_back(Sample(nodes[kLowerArmL + o], d, 20, [=](float t) {
      // Just the positive half of the sine lifts. At t = 1 the left elbow is at -70 - 25 = -95
      // degrees and the right at -70; at t = 3 they have swapped.
      const float lift = std::fmax(0.0f, std::sin(w * t + phase));
      return Euler(-70.0f - 25.0f * lift - 6.0f * std::sin(4 * w * t), -s * (25.0f + 10.0f * lift), 0);
    }));
    tracks.push_back(Sample(nodes[kHandL + o], d, 20, [=](float t) {
      return Euler(10.0f * std::sin(2 * w * t + phase), s * 15.0f * std::sin(w * t + phase), 0);
    }));
  }
  return tracks;
}

// A greeting: the right arm comes up, the hand waves three times, the arm
// goes down again; the head tilts toward the viewer.
std::vector<Track> GreetTracks(const std::vector<int>& nodes) {
  const float d = 2.5f;
  // Rises over 0 to 0.45 s, holds 1 until 2.05 and is back at 0 at 2.5. The tracks below scale
  // their angles by it, so the greeting starts and ends in the rest pose.
  auto raise = [](float t) { return Smooth(t / 0.45f) * (1 - Smooth((t - 2.05f) / 0.45f)); };
  std::vector<Track> tracks;
  tracks.push_back(Sample(nodes[kShoulderR], d, 24, [=](float t) { return Euler(0, 0, -12.0f * raise(t)); }));
  tracks.push_back(Sample(nodes[kUpperArmR], d, 24, [=](float t) {
    const float r = raise(t);
    // The z turn comes first and lifts the arm out to the side; the y turn then brings it forward.
    return glm::angleAxis(glm::radians(30.0f * r), glm::vec3(0, 1, 0)) * Euler(0, 0, -70.0f * r);
  }));
  tracks.push_back(Sample(nodes[kLowerArmR], d, 24, [=](float t) {
    const float r = raise(t);
    // The swing fades in from 0.35 to 0.55 s and out from 1.9 to 2.1, so it has nearly stopped as
    // the arm starts down. With the arm up, the elbow moves between -122 and -78 degrees.
    const float wave =
        std::sin(2 * kPi * 1.6f * (t - 0.45f)) * Smooth((t - 0.35f) / 0.2f) * (1 - Smooth((t - 1.9f) / 0.2f));
    return Euler(0, 0, -100.0f * r + 22.0f * wave * r);
  }));
  // The palm turned to the viewer.
  tracks.push_back(Sample(nodes[kHandR], d, 24, [=](float t) { return Euler(0, 80.0f * raise(t), 0); }));
  tracks.push_back(Sample(nodes[kHead], d, 24,
                          [=](float t) { return Euler(-4.0f * raise(t), -6.0f * raise(t), -6.0f * raise(t)); }));
  tracks.push_back(Sample(nodes[kSpine], d, 24, [=](float t) { return Euler(0, -5.0f * raise(t), 2.0f * raise(t)); }));
  return tracks;
}

}  // namespace

// ---- The model ----

std::optional<std::string> PresenterGlb(std::string* error) {
  // Materials come first because their indices key the maps in Parts. Joint nodes have to exist
  // before the skin and the animations that refer to them.
  GltfBuilder b;
  const int skin = b.AddMaterial({"Skin", {0.93f, 0.74f, 0.62f, 1}, 0.0f, 0.55f});
  const int hair = b.AddMaterial({"Hair", {0.20f, 0.12f, 0.08f, 1}, 0.0f, 0.45f});
  const int jacket = b.AddMaterial({"Jacket", {0.12f, 0.22f, 0.45f, 1}, 0.0f, 0.7f});
  const int shirt = b.AddMaterial({"Shirt", {0.96f, 0.96f, 0.97f, 1}, 0.0f, 0.6f});
  const int tie = b.AddMaterial({"Tie", {0.78f, 0.16f, 0.18f, 1}, 0.0f, 0.5f});
  const int trousers = b.AddMaterial({"Trousers", {0.16f, 0.17f, 0.2f, 1}, 0.0f, 0.75f});
  const int shoes = b.AddMaterial({"Shoes", {0.08f, 0.06f, 0.05f, 1}, 0.1f, 0.35f});
  const int eyeWhite = b.AddMaterial({"EyeWhite", {0.97f, 0.97f, 0.96f, 1}, 0.0f, 0.2f});
  const int iris = b.AddMaterial({"Iris", {0.22f, 0.14f, 0.09f, 1}, 0.0f, 0.15f});
  const int mouth = b.AddMaterial({"Mouth", {0.36f, 0.07f, 0.09f, 1}, 0.0f, 0.5f});
  const int lips = b.AddMaterial({"Lips", {0.74f, 0.36f, 0.36f, 1}, 0.0f, 0.45f});

  Parts parts;
  BuildBody(parts, skin, jacket, shirt, tie, trousers, shoes);
  BuildHead(parts, skin, hair, eyeWhite, iris, mouth, lips);

  const int root = b.AddNode("Presenter");
  std::vector<int> nodes(kJointCount);
  for (int j = 0; j < kJointCount; ++j) {
    int parent = root;
    glm::vec3 origin(0);
    for (int k = 0; k < j; ++k) {
      if (kJoints[j].parent && std::string(kJoints[k].name) == kJoints[j].parent) {
        parent = nodes[k];
        // The table holds model space positions but a node needs an offset from its parent. Hand_L
        // becomes (0.235 - 0.22, 0.89 - 1.13, 0) = (0.015, -0.24, 0).
        origin = kJoints[k].position;
      }
    }
    nodes[j] = b.AddNode(kJoints[j].name, parent, kJoints[j].position - origin);
  }
  // The bindings store Joint values, so the joints have to be passed in enum order for the weights
  // to reach the right nodes.
  const int skinIndex = b.AddSkin("PresenterSkin", nodes, nodes[kHips]);
  auto primitives = [](const std::map<int, Mesh>& byMaterial) {
    std::vector<Primitive> list;
    for (const auto& [material, mesh] : byMaterial) list.push_back({mesh, material});
    return list;
  };
  const int bodyNode = b.AddNode("BodyMesh", root);
  b.SetMesh(bodyNode, b.AddMesh("Body", primitives(parts.body)), skinIndex);
  const int headNode = b.AddNode("HeadMesh", root);
  b.SetMesh(headNode, b.AddMesh("Head", primitives(parts.head), "mouthOpen"), skinIndex);

  b.AddAnimation("Speak2", SpeakTracks(nodes));
  b.AddAnimation("1", GreetTracks(nodes));
  return b.Glb(error);
}

}  // namespace art
