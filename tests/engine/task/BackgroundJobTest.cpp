/*
 * Runs work on a background thread from a routine and checks that frames go on meanwhile, and that
 * ending the routine cancels the work. Shared atomics carry the signals: the test sets release,
 * the work sets sawCancel.
 */
#include <engine/task/BackgroundJob.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Component.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace engine;

namespace {

// Waits for a job that runs until it is cancelled or released.
class Waiter : public Component {
  VSTUDIO_COMPONENT(Waiter)
 public:
  void Begin(std::shared_ptr<std::atomic<bool>> release, std::shared_ptr<std::atomic<bool>> sawCancel) {
    StartRoutine(Run(std::move(release), std::move(sawCancel)));
  }
  long resumedAt = -1;

 private:
  Routine Run(std::shared_ptr<std::atomic<bool>> release, std::shared_ptr<std::atomic<bool>> sawCancel) {
    // The job is a local of the routine, so destroying the routine destroys the job too. The work
    // captures its own copies of the pointers.
    BackgroundJob job([release, sawCancel](const std::atomic<bool>& cancelled) {
      while (!cancelled && !*release) std::this_thread::yield();
      *sawCancel = cancelled.load();
    });
    co_await job.Wait();
    resumedAt = engine().time().frameCount;
  }
};

TEST(BackgroundJob, FramesRunWhileTheWorkRunsAndTheRoutineResumesAfterIt) {
  testsupport::EngineHarness h;
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto sawCancel = std::make_shared<std::atomic<bool>>(false);
  auto* w = h.engine().CreateObject("w")->AddComponent<Waiter>();
  w->Begin(release, sawCancel);
  h.driver().Frames(50);  // the work holds, the frames do not
  EXPECT_EQ(w->resumedAt, -1);
  *release = true;
  ASSERT_TRUE(h.driver().UntilIo([&] { return w->resumedAt >= 0; }, 10000));
  // Frames had reached 50 while the work was held, so resuming must come later.
  EXPECT_GT(w->resumedAt, 50);
  EXPECT_FALSE(*sawCancel);
}

TEST(BackgroundJob, EndingTheRoutineCancelsTheWorkAndWaitsForIt) {
  testsupport::EngineHarness h;
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto sawCancel = std::make_shared<std::atomic<bool>>(false);
  GameObject* o = h.engine().CreateObject("w");
  o->AddComponent<Waiter>()->Begin(release, sawCancel);
  h.driver().Frames(3);
  h.engine().DestroyImmediate(o);  // the work only ends when cancelled
  // Read with no frame or wait in between: DestroyImmediate must not return before the work has
  // finished.
  EXPECT_TRUE(*sawCancel);
}

}  // namespace
