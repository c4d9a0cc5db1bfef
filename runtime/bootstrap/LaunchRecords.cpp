#include <runtime/bootstrap/LaunchRecords.h>

#include <runtime/bootstrap/QuietJson.h>

#include <platform/json/Json.h>

namespace runtime {

namespace {
std::optional<std::string> Str(const nlohmann::json& o, std::string_view key) {
  auto f = platform::json::GetString(o, key);
  return f.Present() ? std::optional<std::string>(f.value) : std::nullopt;
}
}  // namespace

std::optional<Appjson> ParseAppjson(std::string_view text, std::string* error) {
  auto json = ParseQuietly(text, error);
  if (!json) return std::nullopt;
  if (!json->is_object()) {
    if (error) *error = "the launch parameters must be a JSON object";
    return std::nullopt;
  }
  const auto& o = *json;
  Appjson a;
  a.token = Str(o, "token");
  a.tokenLabel = Str(o, "tokenLabel");
  a.roomId = Str(o, "roomId");
  a.path = Str(o, "path");
  a.userId = Str(o, "userId");
  a.userName = Str(o, "userName");
  a.hasGreat = Str(o, "hasGreat");
  a.hasComment = Str(o, "hasComment");
  a.hasBarrage = Str(o, "hasBarrage");
  a.shareOnWechat = Str(o, "shareOnWechat");
  a.shareOnQQ = Str(o, "shareOnQQ");
  a.shareOnPYQ = Str(o, "shareOnPYQ");
  return a;
}

}  // namespace runtime
