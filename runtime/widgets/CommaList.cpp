/*
 * Cuts a text into pieces by searching for the next comma from just after the last one.
 */
#include <runtime/widgets/CommaList.h>

namespace runtime {

std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (std::size_t at = text.find(','); at != std::string::npos; at = text.find(',', from)) {
    pieces.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  // The tail is added even when nothing is left, so "a,,b" gives three pieces and "a," gives two.
  pieces.push_back(text.substr(from));
  return pieces;
}

}  // namespace runtime
