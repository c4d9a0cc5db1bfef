#pragma once
// The lists of the picture and video widgets: locations joined by the ASCII
// comma. A full-width comma does not split; empty pieces remain, so there is
// always at least one piece.

#include <string>
#include <vector>

namespace runtime {

std::vector<std::string> SplitAtCommas(const std::string& text);

}  // namespace runtime
