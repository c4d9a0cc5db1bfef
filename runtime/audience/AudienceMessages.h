#pragma once
// Messages the audience components send one another, declared once for the
// receiver's bind and every sender; see engine/core/Message.h. Hosts and
// scene files may send the same names, so they must not change.

#include <engine/core/Message.h>

#include <string>

namespace runtime {

// Comment, on kBarrageManageObject: a tip shown over the barrage.
inline constexpr engine::Message<std::string> kVrBarrageTips{"VrBarrageTips"};
// Fabulous, on kFabulousButtonObject: the like button comes back.
inline constexpr engine::Message<> kFabulousAppearButton{"FabulousAppearButton"};

}  // namespace runtime
