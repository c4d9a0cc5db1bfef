#pragma once
// The event words the host sends to the presenter, the video and the images
// ("play", "suspend", ...), compared exactly. Handlers reached by name take
// the word as text and read it here once; past that point code switches on
// the enum. Any other text is Other, which every receiver ignores.

#include <string_view>

namespace runtime {

enum class EventWord { Play, Suspend, Continue, Stop, Hidden, Show, Other };

[[nodiscard]] EventWord ParseEventWord(std::string_view word);

}  // namespace runtime
