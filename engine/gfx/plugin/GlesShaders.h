#pragma once
// The GLSL ES 3.00 programs of the device. Shading of meshes: Lambert diffuse
// plus a GGX specular lobe (Cook-Torrance, Schlick's Fresnel with F0 = 4 %
// for non-metals, the base colour for metals), in the colours as given. A
// light of intensity 1 lights a white surface facing it to its full colour;
// point and spot lights fade smoothly to nothing at their range, without the
// inverse square, so a scene's ranges read as written. The ambient term adds
// ambient x (diffuse + specular colour) everywhere.

#include <cstddef>

namespace engine::gfx {

// Quads of the 2D pass (x, y; z and w default to 0 and 1) and particles
// (x, y, z), each through its pass's matrix.
inline constexpr char kColouredVertexShader[] = R"(#version 300 es
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uTransform;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uTransform * aPosition;
}
)";

inline constexpr char kTexturedFragmentShader[] = R"(#version 300 es
precision mediump float;
uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * vColor; }
)";

inline constexpr char kMeshVertexShader[] = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = uNormalMatrix * aNormal;
  vUv = aUv;
  gl_Position = uViewProjection * world;
}
)";

inline constexpr int kShaderMaxLights = 8;
// How many lit programs built for their lights' kinds a device keeps.
inline constexpr std::size_t kMaxLitPrograms = 24;

// Built in variants: with TEXTURED the base colour texture is sampled (a
// material without one does without the fetch), with LIT the lights shade
// it (an unlit one is its base colour as is). Each variant is a program of its
// own, so a fragment runs only the code its material needs.
//
// A lit variant either loops over uLightCount lights and branches on each
// one's kind, or is built for one set of kinds with LIGHTS defined as the
// statements that add them, one per light (DirectionalLight(0);
// PointLight(1); ...): a SIMD rasterizer runs every side of a branch for
// all of its fragments, so there each light runs only its own kind's code.
// The lights' uniforms are the same for both.
inline constexpr char kMeshFragmentVersion[] = "#version 300 es\n";
inline constexpr char kMeshFragmentShader[] = R"(
precision highp float;
const int kMaxLights = 8;
const float kPi = 3.14159265;
uniform sampler2D uTexture;
uniform vec4 uBaseColor;
uniform vec2 uMetallicRoughness;
uniform vec3 uEmissive;
uniform vec3 uCameraPosition;
uniform vec3 uAmbient;
uniform int uLightCount;
uniform vec4 uLightPosition[kMaxLights];   // w: 0 directional, 1 point, 2 spot
uniform vec4 uLightDirection[kMaxLights];  // w: 1 / range squared
uniform vec3 uLightColor[kMaxLights];      // colour x intensity
uniform vec2 uLightCone[kMaxLights];       // cosines of the outer and inner half angles
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
out vec4 fragColor;

#ifdef LIT
// The surface at this fragment, set once before the lights are added.
vec3 n, v, f0, diffuse, colour;
float a, nv;

float Distribution(float nh) {
  float a2 = a * a;
  float d = nh * nh * (a2 - 1.0) + 1.0;
  return a2 / (kPi * d * d);
}

// Smith-Schlick visibility with the 1 / (4 n.l n.v) folded in.
float Visibility(float nl) {
  float k = a * 0.5;
  return 0.25 / ((nv * (1.0 - k) + k) * (nl * (1.0 - k) + k));
}

// Adds `light` (its colour as it arrives) coming from the unit direction `l`.
void Reflect(vec3 l, vec3 light) {
  float nl = dot(n, l);
  if (nl <= 0.0) return;
  vec3 h = normalize(l + v);
  float nh = max(dot(n, h), 0.0);
  float edge = 1.0 - max(dot(v, h), 0.0);
  float edge2 = edge * edge;
  vec3 fresnel = f0 + (1.0 - f0) * (edge2 * edge2 * edge);
  vec3 specular = fresnel * Distribution(nh) * Visibility(nl) * kPi;
  colour += ((1.0 - fresnel) * diffuse + specular) * light * nl;
}

void DirectionalLight(int i) { Reflect(-uLightDirection[i].xyz, uLightColor[i]); }

// A point light's colour at this fragment, faded to nothing at its range;
// `l` is the direction towards it.
vec3 FromPoint(int i, out vec3 l) {
  vec3 toLight = uLightPosition[i].xyz - vWorld;
  float distance2 = dot(toLight, toLight);
  l = toLight * inversesqrt(max(distance2, 1e-8));
  float fade = clamp(1.0 - distance2 * uLightDirection[i].w, 0.0, 1.0);
  return uLightColor[i] * (fade * fade);
}

void PointLight(int i) {
  vec3 l;
  vec3 light = FromPoint(i, l);
  Reflect(l, light);
}

void SpotLight(int i) {
  vec3 l;
  vec3 light = FromPoint(i, l);
  Reflect(l, light * smoothstep(uLightCone[i].x, uLightCone[i].y, dot(-l, uLightDirection[i].xyz)));
}
#endif

void main() {
#ifdef TEXTURED
  vec4 base = uBaseColor * texture(uTexture, vUv);
#else
  vec4 base = uBaseColor;
#endif
#ifndef LIT
  fragColor = vec4(base.rgb + uEmissive, base.a);
#else
  n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  v = normalize(uCameraPosition - vWorld);
  nv = max(dot(n, v), 1e-4);
  float metallic = clamp(uMetallicRoughness.x, 0.0, 1.0);
  float roughness = clamp(uMetallicRoughness.y, 0.04, 1.0);
  a = roughness * roughness;
  f0 = mix(vec3(0.04), base.rgb, metallic);
  diffuse = base.rgb * (1.0 - metallic);
  colour = uAmbient * (diffuse + f0);
#ifdef LIGHTS
  LIGHTS
#else
  for (int i = 0; i < kMaxLights; ++i) {
    if (i >= uLightCount) break;
    int kind = int(uLightPosition[i].w + 0.5);
    if (kind == 0)
      DirectionalLight(i);
    else if (kind == 1)
      PointLight(i);
    else
      SpotLight(i);
  }
#endif
  fragColor = vec4(colour + uEmissive, base.a);
#endif
}
)";

}  // namespace engine::gfx
