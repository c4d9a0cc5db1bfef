#pragma once
// A plain record read from its JSON object by a table that names each field
// once: its key, its member and the kind of value it takes. Keys match by
// exact name, and other keys are ignored. The reading is lenient, as the
// backend's answers need:
// - AsString, AsInt: a key that is absent, null or of another type reads as
//   nullopt; AsInt takes integral numbers that fit 64 bits, not "12" or 1.5.
// - AsRecord: an object reads as the nested record, anything else as nullopt.
// - AsRecords: an array reads as a list in its order, anything else as
//   nullopt; an item that is no object reads as an empty record.
// - Required: the nested record must be an object, or the whole record fails
//   and `missing` names it by its key path ("data.studioEntranceVOS").
//
//   constexpr RecordField<Fabulos_B> kData[] = {
//       {"tokenValue", AsString<&Fabulos_B::tokenValue>},
//       {"expireTime", AsInt<&Fabulos_B::expireTime>},
//   };

#include <runtime/common/OptString.h>
#include <runtime/common/QuietJson.h>

#include <platform/json/Json.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runtime {

template <class Record>
struct RecordField {
  std::string_view key;
  // False when a required record is missing; *missing (if given) then holds its key path.
  bool (*read)(const nlohmann::json& object, std::string_view key, Record& record, std::string* missing);
};

// Reads every field of the table from `object` (a value that is no object
// has none of its keys). nullopt when a required record is missing.
template <class Record, std::size_t N>
std::optional<Record> ReadRecord(const nlohmann::json& object, const RecordField<Record> (&fields)[N],
                                 std::string* missing = nullptr) {
  Record record;
  for (const RecordField<Record>& field : fields)
    if (!field.read(object, field.key, record, missing)) return std::nullopt;
  return record;
}

// Parses `text` and reads it as the record. nullopt with a reason that never
// quotes the text: "<what> does not parse: ...", "<what> is not a JSON
// object" or "<what> has no \"<key path>\" object".
template <class Record, std::size_t N>
std::optional<Record> ParseRecord(std::string_view text, const RecordField<Record> (&fields)[N], std::string_view what,
                                  std::string* error) {
  auto fail = [&](std::string why) -> std::optional<Record> {
    if (error) *error = std::string(what) + " " + why;
    return std::nullopt;
  };
  std::string reason;
  auto root = ParseQuietly(text, &reason);
  if (!root) return fail("does not parse: " + reason);
  if (!root->is_object()) return fail("is not a JSON object");
  std::string missing;
  auto record = ReadRecord(*root, fields, &missing);
  if (!record) return fail("has no \"" + missing + "\" object");
  return record;
}

namespace record_fields {

template <class>
struct MemberPointer;
template <class Owner, class Member>
struct MemberPointer<Member Owner::*> {
  using OwnerType = Owner;
};

template <auto Member>
using OwnerOf = typename MemberPointer<decltype(Member)>::OwnerType;

// A missing required record inside takes `key` in front of its path.
template <class Record, std::size_t N>
std::optional<Record> ReadNested(const nlohmann::json& value, const RecordField<Record> (&fields)[N],
                                 std::string_view key, std::string* missing) {
  std::string inner;
  auto nested = ReadRecord(value, fields, &inner);
  if (!nested && missing) *missing = std::string(key) + "." + inner;
  return nested;
}

template <auto Member, const auto& Fields>
bool ReadObject(const nlohmann::json& object, std::string_view key, OwnerOf<Member>& record, std::string* missing,
                bool required) {
  auto field = platform::json::GetObject(object, key);
  if (!field.Present()) {
    if (required && missing) *missing = key;
    return !required;
  }
  auto nested = ReadNested(*field.value, Fields, key, missing);
  if (!nested) return false;
  record.*Member = std::move(*nested);
  return true;
}

}  // namespace record_fields

template <auto Member>
bool AsString(const nlohmann::json& object, std::string_view key, record_fields::OwnerOf<Member>& record,
              std::string*) {
  auto field = platform::json::GetString(object, key);
  if (field.Present()) record.*Member = std::move(field.value);
  return true;
}

template <auto Member>
bool AsInt(const nlohmann::json& object, std::string_view key, record_fields::OwnerOf<Member>& record, std::string*) {
  auto field = platform::json::GetInt(object, key);
  if (field.Present()) record.*Member = field.value;
  return true;
}

template <auto Member, const auto& Fields>
bool AsRecord(const nlohmann::json& object, std::string_view key, record_fields::OwnerOf<Member>& record,
              std::string* missing) {
  return record_fields::ReadObject<Member, Fields>(object, key, record, missing, false);
}

template <auto Member, const auto& Fields>
bool AsRecords(const nlohmann::json& object, std::string_view key, record_fields::OwnerOf<Member>& record,
               std::string* missing) {
  auto field = platform::json::GetArray(object, key);
  if (!field.Present()) return true;
  auto& list = (record.*Member).emplace();
  for (const nlohmann::json& item : *field.value) {
    auto nested = record_fields::ReadNested(item, Fields, key, missing);
    if (!nested) return false;
    list.push_back(std::move(*nested));
  }
  return true;
}

template <auto Member, const auto& Fields>
bool Required(const nlohmann::json& object, std::string_view key, record_fields::OwnerOf<Member>& record,
              std::string* missing) {
  return record_fields::ReadObject<Member, Fields>(object, key, record, missing, true);
}

}  // namespace runtime
