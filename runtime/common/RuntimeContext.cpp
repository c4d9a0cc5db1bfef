#include <runtime/common/RuntimeContext.h>

#include <engine/core/Engine.h>

#include <stdexcept>

namespace runtime {

RuntimeContext& Context(engine::Engine& e) {
  auto* ctx = e.Service<RuntimeContext>();
  // A viewer component outside a runtime is a programming error.
  if (!ctx) throw std::logic_error("The engine has no runtime context; create it through runtime::Runtime.");
  return *ctx;
}

RuntimeContext& Context(const engine::Component& c) { return Context(c.engine()); }

}  // namespace runtime
