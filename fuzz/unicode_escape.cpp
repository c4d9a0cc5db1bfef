// The unicode-escape decoder of notices.

#include <fuzz/FuzzSupport.h>

#include <runtime/bridge/UnicodeEscape.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::Text(data, size);
  const std::string decoded = runtime::DecodeUnicodeEscapes(text);
  // An escape is six bytes and becomes at most four; everything else is kept.
  if (decoded.size() > text.size()) std::abort();
  return 0;
}
