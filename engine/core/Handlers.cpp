#include <engine/core/Handlers.h>

namespace engine {

namespace {
// Handler names are short: a loop here beats a call of memcmp, which a
// message to a handler would otherwise spend a quarter of its time in.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}
}  // namespace

const HandlerEntry* HandlerTable::Find(std::string_view name) const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (SameName(it->name, name)) return &*it;
  return nullptr;
}

void HandlerTable::Add(HandlerEntry entry) { entries_.push_back(std::move(entry)); }

const Arg* AdaptArg(ArgKind param, const Arg& in, Arg& scratch) {
  const ArgKind have = KindOf(in);
  // A handler without a parameter ignores what it is given.
  if (param == ArgKind::None || param == have) return &in;
  if (param == ArgKind::StringOrNone && (have == ArgKind::None || have == ArgKind::String)) return &in;
  if (param == ArgKind::Float && have == ArgKind::Int) {
    scratch = static_cast<float>(std::get<int>(in));
    return &scratch;
  }
  return nullptr;
}

}  // namespace engine
