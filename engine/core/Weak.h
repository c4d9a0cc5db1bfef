#pragma once
// A reference to an object or component that may be destroyed while it is
// held: once the destruction has taken effect, get() gives nullptr, never a
// dangling pointer. Use it for references kept across frames to things that
// other code may destroy.

#include <memory>

namespace engine {

template <class T>
class Weak {
 public:
  Weak() = default;
  Weak(T* p) : p_(p), token_(p ? p->LifeToken() : std::weak_ptr<const void>{}) {}  // NOLINT: implicit by design

  T* get() const { return p_ && !token_.expired() && !p_->IsDestroyed() ? p_ : nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { *this = Weak(); }

 private:
  T* p_ = nullptr;
  std::weak_ptr<const void> token_;
};

}  // namespace engine
