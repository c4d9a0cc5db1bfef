/*
 * Reads a like-state answer into Fabulos_A by way of two tables, one for the outer object and one
 * for the record nested under "data". Each row pairs a JSON key with the member it fills, so a
 * member without a row stays nullopt.
 */
#include <runtime/audience/FabulousRecords.h>

#include <runtime/common/RecordFields.h>

namespace runtime {

namespace {

constexpr RecordField<Fabulos_B> kDataFields[] = {
    {"tokenValue", AsString<&Fabulos_B::tokenValue>},
    {"tokenLabel", AsString<&Fabulos_B::tokenLabel>},
    {"expireTime", AsInt<&Fabulos_B::expireTime>},
};

constexpr RecordField<Fabulos_A> kAnswerFields[] = {
    {"status", AsInt<&Fabulos_A::status>},
    {"msg", AsString<&Fabulos_A::msg>},
    {"count", AsInt<&Fabulos_A::count>},
    {"data", AsRecord<&Fabulos_A::data, kDataFields>},
};

}  // namespace

std::optional<Fabulos_A> ParseFabulosA(std::string_view text, std::string* error) {
  return ParseRecord(text, kAnswerFields, "the like answer", error);
}

}  // namespace runtime
