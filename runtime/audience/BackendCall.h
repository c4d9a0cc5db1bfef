#pragma once
// What the audience's backend calls share: the token header, the paths and
// the reminder, once per reference, of a scene object the scene lacks.

#include <engine/core/Component.h>
#include <engine/net/WebRequest.h>

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace runtime {

inline constexpr char kCommentListPath[] = "/core-lumo/api/comment/list";
inline constexpr char kCommentSavePath[] = "/core-lumo/api/comment/save";
inline constexpr char kFabulousStatePath[] = "/core-lumo/api/fabulous/selectIsFabulous";
inline constexpr char kFabulousSavePath[] = "/core-lumo/api/fabulous/webSave";
inline constexpr char kFabulousCancelPath[] = "/core-lumo/api/fabulous/cancel";

// How much of an answer's text goes into a log line: enough to see what came,
// while a hostile answer cannot flood the log.
inline constexpr std::size_t kLoggedAnswerBytes = 2048;

// The answer's text for the log, cut to kLoggedAnswerBytes (marked so).
std::string AnswerForLog(std::string_view text);

// Error lines told once per component and cause, so a scene that lacks an
// object, or a token header that cannot be formed, is told once instead of
// every frame, poll or comment.
class OnceErrors {
 public:
  // True when `present`; otherwise logs, the first time for `name`, that the
  // component has no `name` in the scene and skips `step`.
  bool Check(const engine::Component& owner, bool present, const char* name, std::string_view step);
  void Error(const engine::Component& owner, const std::string& key, std::string_view text);

 private:
  std::set<std::string, std::less<>> told_;
};

// Whether the token header can be formed. An empty label is refused quietly
// (the launch already reported it); a label or token that a header cannot
// carry is refused with an error line naming `what`, once.
bool TokenHeaderUsable(const std::string& label, const std::string& token, const engine::Component& owner,
                       std::string_view what, OnceErrors& errors);

}  // namespace runtime
