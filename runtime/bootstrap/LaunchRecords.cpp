/*
 * Turns the launch text into an Appjson with the help of a table that pairs JSON keys with
 * members. ParseAppjson parses the text, insists on an object and then reads the fields. A failure
 * in the first two steps gives nullopt, while an absent field only leaves its member empty.
 */
#include <runtime/bootstrap/LaunchRecords.h>

#include <runtime/common/QuietJson.h>
#include <runtime/common/RecordFields.h>

namespace runtime {

namespace {

constexpr RecordField<Appjson> kAppjsonFields[] = {
    {"token", AsString<&Appjson::token>},           {"tokenLabel", AsString<&Appjson::tokenLabel>},
    {"roomId", AsString<&Appjson::roomId>},         {"path", AsString<&Appjson::path>},
    {"userId", AsString<&Appjson::userId>},         {"userName", AsString<&Appjson::userName>},
    {"hasGreat", AsString<&Appjson::hasGreat>},     {"hasComment", AsString<&Appjson::hasComment>},
    {"hasBarrage", AsString<&Appjson::hasBarrage>}, {"shareOnWechat", AsString<&Appjson::shareOnWechat>},
    {"shareOnQQ", AsString<&Appjson::shareOnQQ>},   {"shareOnPYQ", AsString<&Appjson::shareOnPYQ>},
};

}  // namespace

std::optional<Appjson> ParseAppjson(std::string_view text, std::string* error) {
  auto json = ParseQuietly(text, error);
  if (!json) return std::nullopt;
  // Valid JSON such as [] or 5 gets this far but has no keys to read, so it is refused with a
  // reason of its own.
  if (!json->is_object()) {
    if (error) *error = "the launch parameters must be a JSON object";
    return std::nullopt;
  }
  return ReadRecord(*json, kAppjsonFields);
}

}  // namespace runtime
