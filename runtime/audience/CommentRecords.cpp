#include <runtime/audience/CommentRecords.h>

#include <runtime/bootstrap/QuietJson.h>

#include <runtime/common/RecordFields.h>

#include <platform/json/Json.h>

#include <algorithm>

namespace runtime {

namespace {

using nlohmann::json;
namespace pj = platform::json;

Content_C ReadComment(const json& j) {
  Content_C c;
  c.areaId = IntField(j, "areaId");
  c.content = StringField(j, "content");
  c.createDate = StringField(j, "createDate");
  c.createId = StringField(j, "createId");
  c.examineStatus = StringField(j, "examineStatus");
  c.headImg = StringField(j, "headImg");
  c.id = IntField(j, "id");
  c.isFine = StringField(j, "isFine");
  c.remark = StringField(j, "remark");
  c.sequence = IntField(j, "sequence");
  c.status = StringField(j, "status");
  c.studioId = StringField(j, "studioId");
  c.updateDate = StringField(j, "updateDate");
  c.updateId = StringField(j, "updateId");
  c.userId = StringField(j, "userId");
  c.userName = StringField(j, "userName");
  return c;
}

}  // namespace

std::optional<Content_A> ParseContentA(std::string_view text, std::string* error, std::size_t maxItems) {
  std::string reason;
  auto root = ParseQuietly(text, &reason);
  if (!root || !root->is_object()) {
    if (error) *error = root ? "the comment answer is not a JSON object" : "the comment answer does not parse: " + reason;
    return std::nullopt;
  }
  Content_A a;
  a.status = IntField(*root, "status");
  a.msg = StringField(*root, "msg");
  a.count = IntField(*root, "count");
  if (auto data = pj::GetObject(*root, "data"); data.Present()) {
    Content_B b;
    b.total = IntField(*data.value, "total");
    if (auto list = pj::GetArray(*data.value, "list"); list.Present()) {
      b.listed = list.value->size();
      b.list.emplace();
      b.list->reserve(std::min(b.listed, maxItems));
      for (std::size_t i = 0; i < b.listed && i < maxItems; ++i) b.list->push_back(ReadComment((*list.value)[i]));
    }
    a.data = std::move(b);
  }
  return a;
}

}  // namespace runtime
