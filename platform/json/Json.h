#pragma once
// JSON reading over nlohmann::json that never throws, and field access that
// tells a missing key from a null, a wrong type or a real value.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace platform::json {

// How deep arrays and objects may nest in text read from outside. Writing a
// value out, comparing or masking it recurses once per level, so without a
// limit a hostile text of a few hundred kilobytes overflows the stack.
inline constexpr std::size_t kDefaultMaxDepth = 128;

// The limit Parse applies, for the whole process (a setting of the program).
void SetMaxDepth(std::size_t depth);  // 0 is taken as 1
std::size_t MaxDepth();

// Whether the arrays and objects of `text` nest deeper than `limit`. Reads
// strings as JSON does, so it is exact for every text that parses; it stops
// at the first level past the limit.
bool NestsDeeperThan(std::string_view text, std::size_t limit);

// nullopt on bad text, or text nesting deeper than MaxDepth(); *error (if
// given) then says what is wrong and where.
std::optional<nlohmann::json> Parse(std::string_view text, std::string* error = nullptr);

enum class FieldState { Absent, Null, WrongType, Present };

template <class T>
struct Field {
  FieldState state = FieldState::Absent;
  T value{};  // meaningful only when Present
  bool Present() const { return state == FieldState::Present; }
};

// When `obj` is not an object every key is Absent.
Field<std::string> GetString(const nlohmann::json& obj, std::string_view key);
Field<std::int64_t> GetInt(const nlohmann::json& obj, std::string_view key);  // integral numbers only
Field<double> GetDouble(const nlohmann::json& obj, std::string_view key);     // any number
Field<bool> GetBool(const nlohmann::json& obj, std::string_view key);
Field<const nlohmann::json*> GetObject(const nlohmann::json& obj, std::string_view key);  // points into obj
Field<const nlohmann::json*> GetArray(const nlohmann::json& obj, std::string_view key);   // points into obj

// Compact text; invalid UTF-8 in strings is replaced rather than thrown on.
std::string Dump(const nlohmann::json& value);

// The text with the values of the named keys, at any depth, replaced by
// "***". Text that does not parse (or nests too deep) is masked by one plain
// scan for "key":"value", so a secret never reaches a log in the clear either
// way, and the cost stays linear in the text.
std::string MaskSecrets(std::string_view jsonText, std::initializer_list<std::string_view> keys);

// "an object", "an array", "a string", "a number", "a boolean" or "null", for
// messages that say what was found instead of what was expected.
std::string_view TypeName(const nlohmann::json& value);

}  // namespace platform::json
