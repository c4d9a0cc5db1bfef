/*
 * Converts one command between JSON and Item through a single table of keys and members. Reading,
 * writing and the key list all walk that table, so a new field needs a member and an entry here,
 * and the entry order is the output order.
 */
#include <runtime/dispatch/Item.h>

#include <platform/json/Json.h>

#include <array>
#include <utility>

namespace runtime {

namespace {
using Member = std::optional<std::string> Item::*;

// The size is written out: raise it with each new entry, since a surplus slot would hold a null
// key and a null member.
constexpr std::array<std::pair<const char*, Member>, 18> kFields{{
    {"code", &Item::code},
    {"text", &Item::text},
    {"eventType", &Item::eventType},
    {"url", &Item::url},
    {"isMute", &Item::isMute},
    {"images", &Item::images},
    {"textColor", &Item::textColor},
    {"font", &Item::font},
    {"textAlignment", &Item::textAlignment},
    {"animationStyle", &Item::animationStyle},
    {"intervalTime", &Item::intervalTime},
    {"view_x", &Item::view_x},
    {"view_y", &Item::view_y},
    {"view_z", &Item::view_z},
    {"view_w", &Item::view_w},
    {"view_h", &Item::view_h},
    {"image", &Item::image},
    {"count", &Item::count},
}};

// Derived from kFields at compile time, so the key list cannot drift from the table.
constexpr auto kKeys = [] {
  std::array<const char*, kFields.size()> keys{};
  for (std::size_t i = 0; i < kFields.size(); ++i) keys[i] = kFields[i].first;
  return keys;
}();
}  // namespace

std::span<const char* const> Item::Keys() { return kKeys; }

Item Item::FromJson(const nlohmann::json& node) {
  Item item;
  if (!node.is_object()) {
    item.problem = "the item " + platform::json::Dump(node) + " is not a JSON object";
    return item;
  }
  for (auto& [key, member] : kFields) {
    auto field = platform::json::GetString(node, key);
    if (field.Present()) {
      // An absent key is normal and leaves nullopt without a problem.
      item.*member = std::move(field.value);
    } else if (field.state != platform::json::FieldState::Absent && item.problem.empty()) {
      // Only the first bad value is described, though the remaining fields are still read.
      // {"font": 12} gives: the value of "font" is 12, not a JSON string.
      item.problem =
          std::string("the value of \"") + key + "\" is " + platform::json::Dump(node.at(key)) + ", not a JSON string";
    }
  }
  return item;
}

nlohmann::ordered_json Item::ToJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // A nullopt field is left out, while an empty string is written as "".
  for (auto& [key, member] : kFields)
    if (this->*member) out[key] = *(this->*member);
  return out;
}

}  // namespace runtime
