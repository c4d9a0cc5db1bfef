#include <engine/core/Handlers.h>

namespace engine {

const HandlerEntry* HandlerTable::Find(std::string_view name) const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

void HandlerTable::Add(HandlerEntry entry) { entries_.push_back(std::move(entry)); }

bool AdaptArg(ArgKind param, const Arg& in, Arg& out) {
  ArgKind have = KindOf(in);
  if (param == ArgKind::None) {
    out = std::monostate{};
    return true;
  }
  if (param == have) {
    out = in;
    return true;
  }
  if (param == ArgKind::StringOrNone && (have == ArgKind::None || have == ArgKind::String)) {
    out = in;
    return true;
  }
  if (param == ArgKind::Float && have == ArgKind::Int) {
    out = static_cast<float>(std::get<int>(in));
    return true;
  }
  return false;
}

}  // namespace engine
