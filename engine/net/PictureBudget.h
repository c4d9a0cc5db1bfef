#pragma once
// The memory that pictures decoded from answers may hold together. A picture
// takes its RGBA bytes from the budget before it is decoded and gives them
// back when its texture goes, so the budget counts the pictures alive now,
// not every one ever decoded. Thread-safe: a texture may go on any thread.

#include <atomic>
#include <cstdint>
#include <memory>

namespace engine {

class PictureBudget {
 public:
  // Bytes taken from the budget; they return when the last copy goes.
  class Hold {
   public:
    Hold(std::shared_ptr<std::atomic<std::uint64_t>> held, std::uint64_t bytes)
        : held_(std::move(held)), bytes_(bytes) {}
    ~Hold() { held_->fetch_sub(bytes_, std::memory_order_acq_rel); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    std::uint64_t bytes() const { return bytes_; }

   private:
    std::shared_ptr<std::atomic<std::uint64_t>> held_;
    std::uint64_t bytes_;
  };

  // `bytes` more held beside what is held now, if together they stay within
  // `limit`; nullptr when they would not.
  std::shared_ptr<Hold> Take(std::uint64_t bytes, std::uint64_t limit);
  std::uint64_t held() const { return held_->load(std::memory_order_acquire); }

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> held_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace engine
