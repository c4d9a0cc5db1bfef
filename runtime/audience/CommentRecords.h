#pragma once
// The comment list answer of /core-lumo/api/comment/list, field by field
// under its JSON key names. A key that is absent, null or of another type
// reads as nullopt (a number as 0 where the reader wants one).

#include <runtime/common/OptString.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

struct Content_C {
  OptInt areaId;
  OptString content;
  OptString createDate, createId, examineStatus, headImg;
  OptInt id;
  OptString isFine, remark;
  OptInt sequence;
  OptString status, studioId, updateDate, updateId, userId, userName;
};

struct Content_B {
  OptInt total;
  std::optional<std::vector<Content_C>> list;  // nullopt: no "list" array; an item that is no object reads empty
  std::size_t listed = 0;                      // items in the answer's list, also those past `maxItems`
};

struct Content_A {
  OptInt status;
  OptString msg;
  OptInt count;
  std::optional<Content_B> data;  // nullopt: no "data" object
};

// nullopt with the reason in *error (never quoting the text) when the text is
// not a JSON object. Reads the first `maxItems` items of the list only.
std::optional<Content_A> ParseContentA(std::string_view text, std::string* error,
                                       std::size_t maxItems = std::numeric_limits<std::size_t>::max());

}  // namespace runtime
