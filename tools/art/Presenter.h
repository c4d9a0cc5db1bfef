#pragma once
// The presenter: a low-poly person skinned to a small skeleton, with the
// talking loop "Speak2", the greeting "1" and the morph target "mouthOpen" on
// the head. Feet on the origin, facing +z; the host template turns it to the
// studio camera.

#include <optional>
#include <string>

namespace art {

std::optional<std::string> PresenterGlb(std::string* error);

}  // namespace art
