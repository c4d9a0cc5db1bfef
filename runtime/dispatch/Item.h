#pragma once
// One host command: every value is a JSON string (numbers included), and any
// key may be absent.

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>

namespace runtime {

struct Item {
  std::optional<std::string> code;
  std::optional<std::string> text;
  std::optional<std::string> eventType;
  std::optional<std::string> url;
  std::optional<std::string> isMute;
  std::optional<std::string> images;
  std::optional<std::string> textColor;
  std::optional<std::string> font;
  std::optional<std::string> textAlignment;
  std::optional<std::string> animationStyle;
  std::optional<std::string> intervalTime;
  std::optional<std::string> view_x;
  std::optional<std::string> view_y;
  std::optional<std::string> view_z;
  std::optional<std::string> view_w;
  std::optional<std::string> view_h;
  std::optional<std::string> image;
  std::optional<std::string> count;

  // Why the item cannot be handled (an item that is no object, a value that
  // is no string); empty when it can. Not part of the JSON.
  std::string problem;

  // The JSON keys of the fields above, in their order.
  static std::span<const char* const> Keys();

  static Item FromJson(const nlohmann::json& node);
  nlohmann::ordered_json ToJson() const;  // the string values, in the order above
};

}  // namespace runtime
