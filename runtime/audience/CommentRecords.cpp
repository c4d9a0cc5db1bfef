#include <runtime/audience/CommentRecords.h>

#include <runtime/common/RecordFields.h>

#include <platform/json/Json.h>

#include <algorithm>

namespace runtime {

namespace {

constexpr RecordField<Content_C> kCommentFields[] = {
    {"areaId", AsInt<&Content_C::areaId>},
    {"content", AsString<&Content_C::content>},
    {"createDate", AsString<&Content_C::createDate>},
    {"createId", AsString<&Content_C::createId>},
    {"examineStatus", AsString<&Content_C::examineStatus>},
    {"headImg", AsString<&Content_C::headImg>},
    {"id", AsInt<&Content_C::id>},
    {"isFine", AsString<&Content_C::isFine>},
    {"remark", AsString<&Content_C::remark>},
    {"sequence", AsInt<&Content_C::sequence>},
    {"status", AsString<&Content_C::status>},
    {"studioId", AsString<&Content_C::studioId>},
    {"updateDate", AsString<&Content_C::updateDate>},
    {"updateId", AsString<&Content_C::updateId>},
    {"userId", AsString<&Content_C::userId>},
    {"userName", AsString<&Content_C::userName>},
};

// The list is read apart, up to the items asked for.
constexpr RecordField<Content_B> kPageFields[] = {
    {"total", AsInt<&Content_B::total>},
};

constexpr RecordField<Content_A> kAnswerFields[] = {
    {"status", AsInt<&Content_A::status>},
    {"msg", AsString<&Content_A::msg>},
    {"count", AsInt<&Content_A::count>},
    {"data", AsRecord<&Content_A::data, kPageFields>},
};

}  // namespace

std::optional<Content_A> ParseContentA(std::string_view text, std::string* error, std::size_t maxItems) {
  std::string reason;
  auto root = ParseQuietly(text, &reason);
  if (!root || !root->is_object()) {
    if (error)
      *error = root ? "the comment answer is not a JSON object" : "the comment answer does not parse: " + reason;
    return std::nullopt;
  }
  auto a = ReadRecord(*root, kAnswerFields);
  if (!a || !a->data) return a;
  namespace pj = platform::json;
  if (auto list = pj::GetArray(*pj::GetObject(*root, "data").value, "list"); list.Present()) {
    Content_B& b = *a->data;
    b.listed = list.value->size();
    b.list.emplace();
    b.list->reserve(std::min(b.listed, maxItems));
    for (std::size_t i = 0; i < b.listed && i < maxItems; ++i)
      b.list->push_back(*ReadRecord((*list.value)[i], kCommentFields));
  }
  return a;
}

}  // namespace runtime
