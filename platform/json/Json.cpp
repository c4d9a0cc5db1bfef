/*
 * Wraps nlohmann::json so that bad input comes back as a value instead of an exception. Parse
 * checks the nesting depth before it builds a tree, and the typed getters share one lookup that
 * tells null and wrong types from usable values. Masking works on the parsed tree when there is
 * one and otherwise scans the raw text. The depth limit is the only shared state, held in an
 * atomic.
 */
#include <platform/json/Json.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <limits>

namespace platform::json {

namespace {

constexpr const char* kMask = "***";

// Returns null both for a missing key and for a value that is no object, so the getters need no
// check of their own.
const nlohmann::json* Find(const nlohmann::json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(std::string(key));
  return it == obj.end() ? nullptr : &*it;
}

// Runs take only after accept has agreed, so take may read the value without checking its type.
// Null is tested first and so is never reported as a wrong type. In every state but Present, the
// field's value stays as constructed.
template <class T, class Accept, class Take>
Field<T> Get(const nlohmann::json& obj, std::string_view key, Accept accept, Take take) {
  Field<T> field;
  const nlohmann::json* value = Find(obj, key);
  if (value == nullptr) return field;
  if (value->is_null()) {
    field.state = FieldState::Null;
  } else if (!accept(*value)) {
    field.state = FieldState::WrongType;
  } else {
    field.state = FieldState::Present;
    field.value = take(*value);
  }
  return field;
}

bool IsKey(std::string_view key, std::initializer_list<std::string_view> keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Masks in place. A listed key that holds an object or array is not replaced as a whole; the walk
// goes into it and masks listed keys further down. Booleans and nulls stay as they are.
void MaskTree(nlohmann::json& value, std::initializer_list<std::string_view> keys) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      // Numbers are masked too: a numeric token is as secret as a text one.
      if (IsKey(it.key(), keys) && (it->is_string() || it->is_number())) {
        *it = kMask;
      } else {
        MaskTree(*it, keys);
      }
    }
  } else if (value.is_array()) {
    for (auto& item : value) MaskTree(item, keys);
  }
}

size_t SkipSpace(std::string_view text, size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  return i;
}

bool IsNumberChar(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// For text that does not parse (cut off, or not quite JSON): finds each
// "key" : value and masks a string value up to its closing quote (or the end)
// and a number value. One pass: nothing already written is looked at again.
std::string MaskByScan(std::string_view text, std::initializer_list<std::string_view> keys) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  // Everything before i has already been handled, and each turn moves i forward. For the key pin,
  // the text {"pin": 42, becomes {"pin": "***",
  while (i < text.size()) {
    size_t quote = text.find('"', i);
    if (quote == std::string_view::npos) break;
    out.append(text, i, quote - i);
    i = quote;
    size_t valueAt = std::string_view::npos;
    for (std::string_view key : keys) {
      size_t close = quote + 1 + key.size();
      // The length test comes first, so text[close] is not read past the end when the text is cut
      // inside a key.
      if (close >= text.size() || text[close] != '"' || text.substr(quote + 1, key.size()) != key) continue;
      size_t colon = SkipSpace(text, close + 1);
      if (colon >= text.size() || text[colon] != ':') continue;
      valueAt = SkipSpace(text, colon + 1);
      // Copies the key, the colon and the spaces around it unchanged; only the value is replaced.
      out.append(text, quote, valueAt - quote);
      break;
    }
    // No listed key starts at this quote, so only the quote is copied and the search resumes right
    // behind it.
    if (valueAt == std::string_view::npos) {
      out += '"';
      i = quote + 1;
      continue;
    }
    i = valueAt;
    if (i < text.size() && text[i] == '"') {
      // A backslash skips the character after it, so an escaped quote does not end the value. The
      // skip can carry end past the text, which the test below treats as cut off.
      size_t end = i + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      out += '"';
      out += kMask;
      if (end < text.size()) {
        out += '"';
        i = end + 1;
      } else {
        // The string has no closing quote, so the rest of the text is dropped as part of the value
        // and the mask is left open too.
        i = text.size();
      }
    } else if (i < text.size() && IsNumberChar(text[i])) {
      while (i < text.size() && IsNumberChar(text[i])) ++i;
      out += '"';
      out += kMask;
      out += '"';
    }
  }
  // Copies the tail after the last quote, which the loop leaves unwritten when it breaks.
  if (i < text.size()) out.append(text, i, std::string_view::npos);
  return out;
}

std::atomic<std::size_t> maxDepth{kDefaultMaxDepth};

std::string DepthError(std::size_t limit) {
  return "arrays and objects nest deeper than " + std::to_string(limit) + " levels";
}

}  // namespace

// A depth of 0 is raised to 1, so flat arrays and objects still parse.
void SetMaxDepth(std::size_t depth) { maxDepth = std::max<std::size_t>(depth, 1); }

std::size_t MaxDepth() { return maxDepth; }

// Counts brackets outside strings without checking that they match, and stops at the first one
// over the limit. With limit 1, [1] passes and [[1]] does not. A stray closing bracket cannot take
// the depth below zero.
bool NestsDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '"':
        // Ends on the closing quote, which the outer loop then steps over; brackets inside the
        // string are not counted.
        for (++i; i < text.size() && text[i] != '"'; ++i)
          if (text[i] == '\\') ++i;
        break;
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return false;
}

std::optional<nlohmann::json> Parse(std::string_view text, std::string* error) {
  // The limit is read once, so the message names the value that was tested even if another thread
  // changes it. Refusing deep text here also bounds the recursion of MaskTree.
  if (const std::size_t limit = MaxDepth(); NestsDeeperThan(text, limit)) {
    if (error != nullptr) *error = DepthError(limit);
    return std::nullopt;
  }
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    if (error != nullptr) {
      std::string what = e.what();
      // Drop the library's "[json.exception.parse_error.101] " tag.
      if (auto close = what.find("] "); what.rfind("[json.exception.", 0) == 0 && close != std::string::npos)
        what.erase(0, close + 2);
      *error = what;
    }
  } catch (const std::exception& e) {
    if (error != nullptr) *error = e.what();
  }
  return std::nullopt;
}

Field<std::string> GetString(const nlohmann::json& obj, std::string_view key) {
  return Get<std::string>(
      obj, key, [](const nlohmann::json& v) { return v.is_string(); },
      [](const nlohmann::json& v) { return v.get_ref<const std::string&>(); });
}

Field<std::int64_t> GetInt(const nlohmann::json& obj, std::string_view key) {
  return Get<std::int64_t>(
      obj, key,
      [](const nlohmann::json& v) {
        // The library keeps non-negative integers as unsigned, so values above the int64_t maximum
        // have to be refused here: 9223372036854775808 gives WrongType. So does 1.0, which is
        // stored as a float.
        if (v.is_number_unsigned())
          return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return v.is_number_integer();
      },
      [](const nlohmann::json& v) {
        return v.is_number_unsigned() ? static_cast<std::int64_t>(v.get<std::uint64_t>()) : v.get<std::int64_t>();
      });
}

Field<double> GetDouble(const nlohmann::json& obj, std::string_view key) {
  // Integers are accepted too, so 3 reads as 3.0.
  return Get<double>(
      obj, key, [](const nlohmann::json& v) { return v.is_number(); },
      [](const nlohmann::json& v) { return v.get<double>(); });
}

Field<bool> GetBool(const nlohmann::json& obj, std::string_view key) {
  return Get<bool>(
      obj, key, [](const nlohmann::json& v) { return v.is_boolean(); },
      [](const nlohmann::json& v) { return v.get<bool>(); });
}

// The pointer leads into obj, so it holds only while obj lives and that member is not removed.
// GetArray works the same way.
Field<const nlohmann::json*> GetObject(const nlohmann::json& obj, std::string_view key) {
  return Get<const nlohmann::json*>(
      obj, key, [](const nlohmann::json& v) { return v.is_object(); }, [](const nlohmann::json& v) { return &v; });
}

Field<const nlohmann::json*> GetArray(const nlohmann::json& obj, std::string_view key) {
  return Get<const nlohmann::json*>(
      obj, key, [](const nlohmann::json& v) { return v.is_array(); }, [](const nlohmann::json& v) { return &v; });
}

std::string Dump(const nlohmann::json& value) {
  try {
    // Writes one line without indentation; invalid UTF-8 becomes the replacement character instead
    // of throwing.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception&) {
    return "null";
  }
}

// Text that parses comes back reserialised, so its spacing may change; text that does not, or that
// nests too deep, keeps its layout apart from the masked values.
std::string MaskSecrets(std::string_view jsonText, std::initializer_list<std::string_view> keys) {
  try {
    auto tree = Parse(jsonText);
    if (!tree) return MaskByScan(jsonText, keys);
    MaskTree(*tree, keys);
    return Dump(*tree);
  } catch (const std::exception&) {
    return MaskByScan(jsonText, keys);
  }
}

// The names carry their article so that they fit into a message.
std::string_view TypeName(const nlohmann::json& value) {
  if (value.is_array()) return "an array";
  if (value.is_string()) return "a string";
  if (value.is_number()) return "a number";
  if (value.is_boolean()) return "a boolean";
  if (value.is_null()) return "null";
  return "an object";
}

}  // namespace platform::json
