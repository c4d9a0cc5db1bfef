#include <runtime/common/QuietJson.h>

#include <platform/json/Json.h>

namespace runtime {

std::optional<nlohmann::json> ParseQuietly(std::string_view text, std::string* error) {
  std::string reason;
  auto value = platform::json::Parse(text, &reason);
  if (!value && error) {
    // The library quotes the characters it read last, which may be a token.
    if (auto cut = reason.find("; last read:"); cut != std::string::npos) reason.erase(cut);
    *error = reason;
  }
  return value;
}

}  // namespace runtime
