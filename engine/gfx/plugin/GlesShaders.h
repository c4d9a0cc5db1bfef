#pragma once
// The GLSL ES 3.00 programs of the device. Shading of meshes: Lambert diffuse
// plus a GGX specular lobe (Cook-Torrance, Schlick's Fresnel with F0 = 4 %
// for non-metals, the base colour for metals), in the colours as given. A
// light of intensity 1 lights a white surface facing it to its full colour;
// point and spot lights fade smoothly to nothing at their range, without the
// inverse square, so a scene's ranges read as written. The ambient term adds
// ambient x (diffuse + specular colour) everywhere.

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

// Built in variants: with TEXTURED the base colour texture is sampled (a
// material without one does without the fetch), with LIT the lights shade
// it (an unlit one is its base colour as is). Each variant is a program of its
// own, so a fragment runs only the code its material needs.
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
uniform vec4 uLightDirection[kMaxLights];  // w: range
uniform vec3 uLightColor[kMaxLights];      // colour x intensity
uniform vec2 uLightCone[kMaxLights];       // cosines of the outer and inner half angles
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
out vec4 fragColor;

float Distribution(float nh, float a) {
  float a2 = a * a;
  float d = nh * nh * (a2 - 1.0) + 1.0;
  return a2 / (kPi * d * d);
}

// Smith-Schlick visibility with the 1 / (4 n.l n.v) folded in.
float Visibility(float nv, float nl, float a) {
  float k = a * 0.5;
  return 0.25 / ((nv * (1.0 - k) + k) * (nl * (1.0 - k) + k));
}

void main() {
#ifdef TEXTURED
  vec4 base = uBaseColor * texture(uTexture, vUv);
#else
  vec4 base = uBaseColor;
#endif
#ifndef LIT
  fragColor = vec4(base.rgb + uEmissive, base.a);
#else
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 v = normalize(uCameraPosition - vWorld);
  float metallic = clamp(uMetallicRoughness.x, 0.0, 1.0);
  float roughness = clamp(uMetallicRoughness.y, 0.04, 1.0);
  float a = roughness * roughness;
  vec3 f0 = mix(vec3(0.04), base.rgb, metallic);
  vec3 diffuse = base.rgb * (1.0 - metallic);
  vec3 colour = uAmbient * (diffuse + f0);
  for (int i = 0; i < kMaxLights; ++i) {
    if (i >= uLightCount) break;
    int kind = int(uLightPosition[i].w + 0.5);
    vec3 l;
    float attenuation = 1.0;
    if (kind == 0) {
      l = -uLightDirection[i].xyz;
    } else {
      vec3 toLight = uLightPosition[i].xyz - vWorld;
      float distance = length(toLight);
      l = toLight / max(distance, 1e-4);
      float r = distance / max(uLightDirection[i].w, 1e-4);
      float fade = clamp(1.0 - r * r, 0.0, 1.0);
      attenuation = fade * fade;
      if (kind == 2) attenuation *= smoothstep(uLightCone[i].x, uLightCone[i].y, dot(-l, uLightDirection[i].xyz));
    }
    float nl = dot(n, l);
    if (nl <= 0.0 || attenuation <= 0.0) continue;
    vec3 h = normalize(l + v);
    float nh = max(dot(n, h), 0.0);
    float nv = max(dot(n, v), 1e-4);
    float edge = 1.0 - max(dot(v, h), 0.0);
    float edge2 = edge * edge;
    vec3 fresnel = f0 + (1.0 - f0) * (edge2 * edge2 * edge);
    vec3 specular = fresnel * Distribution(nh, a) * Visibility(nv, nl, a) * kPi;
    colour += ((1.0 - fresnel) * diffuse + specular) * uLightColor[i] * nl * attenuation;
  }
  fragColor = vec4(colour + uEmissive, base.a);
#endif
}
)";

}  // namespace engine::gfx
