#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Input.h>

#include <optional>
#include <vector>

using namespace engine;

namespace {

TEST(TouchInput, MovementComesFromTheFingersLastPositionUnlessReported) {
  testsupport::EngineHarness h;
  Input& input = h.engine().input();
  using P = TouchPhase;
  struct Step {
    std::vector<TouchReport> reports;  // queued before the frame
    P phase;
    Vec2 position, delta;
    bool mouseDown, mouseUp;
  };
  const Step steps[] = {
      {{{4, {10, 20}, {}, P::Began}}, P::Began, {10, 20}, {0, 0}, true, false},
      {{{4, {15, 26}, {}, P::Moved}}, P::Moved, {15, 26}, {5, 6}, false, false},
      {{}, P::Stationary, {15, 26}, {0, 0}, false, false},
      // Two reports in one frame add up.
      {{{4, {20, 26}, {}, P::Moved}, {4, {22, 30}, {}, P::Moved}}, P::Moved, {22, 30}, {7, 4}, false, false},
      // A reported movement is taken as it stands.
      {{{4, {40, 30}, Vec2(1, 1), P::Moved}}, P::Moved, {40, 30}, {1, 1}, false, false},
      {{{4, {41, 30}, {}, P::Ended}}, P::Ended, {41, 30}, {1, 0}, false, true},
      // The same finger id again is a new finger: no movement from the old one.
      {{{4, {90, 90}, {}, P::Began}}, P::Began, {90, 90}, {0, 0}, true, false},
      // A press and its end in one frame: the end waits for the next frame.
      {{{4, {91, 90}, {}, P::Moved}, {4, {91, 90}, {}, P::Ended}}, P::Ended, {91, 90}, {1, 0}, false, true},
      {{{7, {5, 5}, {}, P::Began}, {7, {8, 9}, {}, P::Moved}, {7, {8, 9}, {}, P::Ended}},
       P::Began,
       {8, 9},
       {3, 4},
       true,
       false},
      {{}, P::Ended, {8, 9}, {0, 0}, false, true},
  };
  int n = 0;
  for (const Step& s : steps) {
    ++n;
    for (const TouchReport& r : s.reports) input.Queue(TouchInput{{r}});
    h.driver().Frame();
    ASSERT_EQ(input.touchCount(), 1) << "step " << n;
    const Touch& t = input.GetTouch(0);
    EXPECT_EQ(t.phase, s.phase) << "step " << n;
    EXPECT_EQ(t.position, s.position) << "step " << n;
    EXPECT_EQ(t.deltaPosition, s.delta) << "step " << n;
    EXPECT_EQ(input.GetMouseButtonDown(0), s.mouseDown) << "step " << n;
    EXPECT_EQ(input.GetMouseButtonUp(0), s.mouseUp) << "step " << n;
  }
  h.driver().Frame();
  EXPECT_EQ(input.touchCount(), 0);
}

}  // namespace
