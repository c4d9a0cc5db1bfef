#pragma once
// A bounded memory of the comment ids shown lately: polls whose windows
// overlap, or answers that arrive late or out of order, must not show a
// comment twice. The oldest id is forgotten first.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_set>

namespace runtime {

class RecentIds {
 public:
  explicit RecentIds(std::size_t capacity = 4096) : capacity_(capacity) {}

  // True the first time `id` is seen while it is remembered.
  bool Insert(std::int64_t id) {
    if (!seen_.insert(id).second) return false;
    order_.push_back(id);
    if (order_.size() > capacity_) {
      seen_.erase(order_.front());
      order_.pop_front();
    }
    return true;
  }
  std::size_t size() const { return order_.size(); }

 private:
  std::size_t capacity_;
  std::deque<std::int64_t> order_;
  std::unordered_set<std::int64_t> seen_;
};

}  // namespace runtime
