/*
 * Reads a command list into Items and writes it back as compact text. Only a broken envelope fails
 * the whole parse.
 */
#include <runtime/dispatch/ItemList.h>

#include <platform/json/Json.h>

namespace runtime {

std::optional<ItemList> ItemList::Parse(std::string_view text, std::string* error) {
  std::string parseError;
  auto doc = platform::json::Parse(text, &parseError);
  if (!doc) {
    if (error) *error = "the command list is not valid JSON (" + parseError + ")";
    return std::nullopt;
  }
  auto items = platform::json::GetArray(*doc, "Items");
  if (!items.Present()) {
    if (error) *error = "the command list has no \"Items\" list";
    return std::nullopt;
  }
  ItemList list;
  // A bad item keeps its place, so positions in the list still match what the sender wrote.
  for (const auto& node : *items.value) list.Items.push_back(Item::FromJson(node));
  return list;
}

std::string ItemList::ToJson() const {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const Item& item : Items) items.push_back(item.ToJson());
  nlohmann::ordered_json list = nlohmann::ordered_json::object();
  list["Items"] = std::move(items);
  // The replace handler swaps invalid UTF-8 for U+FFFD; the default one would throw.
  return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace runtime
