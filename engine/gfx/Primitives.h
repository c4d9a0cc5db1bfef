#pragma once
// The built-in meshes, one unit across and centred on the origin, as the
// engine's primitive objects: a cube, a sphere and a quad in the x-y plane
// facing -z (towards a camera that looks along +z).

#include <engine/gfx/GfxTypes.h>

namespace engine::gfx {

MeshData MakeCube();
MeshData MakeSphere(int segments = 32, int rings = 16);
MeshData MakeQuad();

}  // namespace engine::gfx
