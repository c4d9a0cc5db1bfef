/*
 * Reserves bytes on a shared atomic counter without a lock, as a Hold that returns them when it
 * goes.
 */
#include <engine/net/PictureBudget.h>

namespace engine {

std::shared_ptr<PictureBudget::Hold> PictureBudget::Take(std::uint64_t bytes, std::uint64_t limit) {
  std::uint64_t now = held_->load(std::memory_order_acquire);
  do {
    // Once bytes <= limit, the subtraction cannot wrap, whereas now + bytes could. A failed
    // exchange reloads now, so the test runs again.
    if (bytes > limit || now > limit - bytes) return nullptr;
  } while (!held_->compare_exchange_weak(now, now + bytes, std::memory_order_acq_rel));
  return std::make_shared<Hold>(held_, bytes);
}

}  // namespace engine
