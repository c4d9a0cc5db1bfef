/*
 * Decides whether a backend request can carry its token header, and keeps the log short: answers
 * are cut to a fixed size, and repeated errors are held back by the keys a OnceErrors remembers.
 */
#include <runtime/audience/BackendCall.h>

#include <runtime/common/TokenHeader.h>

#include <engine/core/GameObject.h>
#include <platform/log/Logger.h>

namespace runtime {

std::string AnswerForLog(std::string_view text) { return platform::CutText(text, kLoggedAnswerBytes); }

bool TokenHeaderUsable(const std::string& label, const std::string& token, const engine::Component& owner,
                       std::string_view what, OnceErrors& errors) {
  if (label.empty()) return false;
  if (!IsUsableTokenLabel(label)) {
    errors.Error(owner, "tokenLabel",
                 "The " + std::string(what) + " is not sent: the tokenLabel '" + label +
                     "' is not a header name a request may carry.");
    return false;
  }
  if (!IsUsableToken(token)) {
    errors.Error(owner, "token", "The " + std::string(what) + " is not sent: the token holds control characters.");
    return false;
  }
  return true;
}

// The result is the same on every call; only the log line is limited to the first.
bool OnceErrors::Check(const engine::Component& owner, bool present, const char* name, std::string_view step) {
  if (present) return true;
  Error(owner, name,
        std::string(owner.TypeName()) + " on '" + owner.gameObject().name() + "' has no " + name +
            " in the scene, so it skips " + std::string(step) + ".");
  return false;
}

// The key alone decides, not owner or text: after a bad token stops the comment list request, a
// comment refused through the same OnceErrors logs nothing more.
void OnceErrors::Error(const engine::Component& owner, const std::string& key, std::string_view text) {
  if (told_.insert(key).second) owner.LogError(text);
}

}  // namespace runtime
