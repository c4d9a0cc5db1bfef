#pragma once
// Colours written as in HTML: "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (the
// digits of the short forms doubled, alpha 1 when absent) or one of a fixed
// set of names, case-insensitive. Bytes map to b / 255.

#include <engine/core/Types.h>

#include <optional>
#include <string_view>

namespace engine {

// The colour, or nullopt when the text is none of the forms above.
[[nodiscard]] std::optional<Color> ParseHtmlColor(std::string_view text);

}  // namespace engine
