/*
 * Looks a word up in a fixed table, so a new word needs an entry here besides its enum value.
 */
#include <runtime/common/EventWord.h>

namespace runtime {

EventWord ParseEventWord(std::string_view word) {
  struct Entry {
    std::string_view text;
    EventWord word;
  };
  static constexpr Entry kWords[] = {{"play", EventWord::Play},         {"suspend", EventWord::Suspend},
                                     {"continue", EventWord::Continue}, {"stop", EventWord::Stop},
                                     {"hidden", EventWord::Hidden},     {"show", EventWord::Show}};
  // Case and spaces count: "Play" or "play " ends as Other.
  for (const Entry& e : kWords)
    if (e.text == word) return e.word;
  return EventWord::Other;
}

}  // namespace runtime
