#pragma once
// A host command list: {"Items": [<Item>, ...]}.

#include <runtime/dispatch/Item.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

struct ItemList {
  std::vector<Item> Items;

  // nullopt with the reason in *error for text that is no JSON or has no
  // "Items" list. A bad item does not fail the list: it carries its problem.
  static std::optional<ItemList> Parse(std::string_view text, std::string* error);
  std::string ToJson() const;
};

}  // namespace runtime
