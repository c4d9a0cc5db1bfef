#pragma once
// The launch JSON the host passes with Model_url. Every key carries a string
// and may be absent; a null or a value of another type counts as absent.

#include <optional>
#include <string>
#include <string_view>

namespace runtime {

struct Appjson {
  std::optional<std::string> token;
  std::optional<std::string> tokenLabel;
  std::optional<std::string> roomId;
  std::optional<std::string> path;
  std::optional<std::string> userId;
  std::optional<std::string> userName;
  std::optional<std::string> hasGreat;
  std::optional<std::string> hasComment;
  std::optional<std::string> hasBarrage;
  std::optional<std::string> shareOnWechat;
  std::optional<std::string> shareOnQQ;
  std::optional<std::string> shareOnPYQ;
};

// nullopt with a reason (which never quotes the text) when the text is not a
// JSON object.
std::optional<Appjson> ParseAppjson(std::string_view text, std::string* error);

}  // namespace runtime
