#include <runtime/audience/FabulousRecords.h>

#include <runtime/bootstrap/QuietJson.h>

#include <runtime/common/RecordFields.h>

#include <platform/json/Json.h>

namespace runtime {

namespace {

using nlohmann::json;
namespace pj = platform::json;

}  // namespace

std::optional<Fabulos_A> ParseFabulosA(std::string_view text, std::string* error) {
  std::string reason;
  auto root = ParseQuietly(text, &reason);
  if (!root || !root->is_object()) {
    if (error) *error = root ? "the like answer is not a JSON object" : "the like answer does not parse: " + reason;
    return std::nullopt;
  }
  Fabulos_A a;
  a.status = IntField(*root, "status");
  a.msg = StringField(*root, "msg");
  a.count = IntField(*root, "count");
  if (auto data = pj::GetObject(*root, "data"); data.Present()) {
    Fabulos_B b;
    b.tokenValue = StringField(*data.value, "tokenValue");
    b.tokenLabel = StringField(*data.value, "tokenLabel");
    b.expireTime = IntField(*data.value, "expireTime");
    a.data = std::move(b);
  }
  return a;
}

}  // namespace runtime
