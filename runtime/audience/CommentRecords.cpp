#include <runtime/audience/CommentRecords.h>

#include <runtime/common/RecordFields.h>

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

constexpr RecordField<Content_B> kPageFields[] = {
    {"total", AsInt<&Content_B::total>},
    {"list", AsRecords<&Content_B::list, kCommentFields>},
};

constexpr RecordField<Content_A> kAnswerFields[] = {
    {"status", AsInt<&Content_A::status>},
    {"msg", AsString<&Content_A::msg>},
    {"count", AsInt<&Content_A::count>},
    {"data", AsRecord<&Content_A::data, kPageFields>},
};

}  // namespace

std::optional<Content_A> ParseContentA(std::string_view text, std::string* error) {
  return ParseRecord(text, kAnswerFields, "the comment answer", error);
}

}  // namespace runtime
