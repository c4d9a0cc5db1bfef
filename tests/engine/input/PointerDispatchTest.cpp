/*
 * Drives taps, clicks and drags through the engine's input queue and checks which objects of a
 * small UI scene react. Scenes are JSON text loaded by the fixture, and input goes in as lists of
 * events, one list to a frame. Button clicks are counted on a component, while press, drag and
 * selection callbacks append to one shared list, so their order across objects can be compared.
 * Further tests query the ray casts directly and ask whether a pointer is over the UI.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>
#include <engine/core/SceneManager.h>
#include <engine/input/EventSystem.h>
#include <engine/input/GraphicRaycaster.h>
#include <engine/input/PointerDispatcher.h>
#include <engine/ui/Ui.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Shared by the handler components below, so that calls to different objects show in one order. It
// outlives a test, which is why SetUp clears it.
std::vector<std::string> gEvents;

class Counter : public Component {
  VSTUDIO_COMPONENT(Counter)
 public:
  // Makes Hit reachable by name, which is how the onClick entries in the scene text refer to it.
  static void Bind(Handlers<Counter>& h) { h.Add("Hit", &Counter::Hit); }
  void Hit() { ++hits; }
  int hits = 0;
};

// A joystick base: takes the press and the drag.
class Stick : public Component,
              public PointerDownHandler,
              public PointerUpHandler,
              public BeginDragHandler,
              public DragHandler,
              public EndDragHandler {
  VSTUDIO_COMPONENT(Stick)
 public:
  void OnPointerDown(PointerEventData&) override { gEvents.push_back("down"); }
  void OnPointerUp(PointerEventData&) override { gEvents.push_back("up"); }
  void OnBeginDrag(PointerEventData&) override { gEvents.push_back("begin"); }
  // Only the whole part of x is noted, so a drag at (850, 520) reads "drag 850".
  void OnDrag(PointerEventData& d) override { gEvents.push_back("drag " + std::to_string(int(d.position.x))); }
  void OnEndDrag(PointerEventData&) override { gEvents.push_back("end"); }
};

// A scrolling list: takes drags only, so a drag over its buttons is its own.
class Scroller : public Component, public BeginDragHandler, public DragHandler, public EndDragHandler {
  VSTUDIO_COMPONENT(Scroller)
 public:
  void OnBeginDrag(PointerEventData&) override { gEvents.push_back("list begin"); }
  void OnDrag(PointerEventData&) override { gEvents.push_back("list drag"); }
  void OnEndDrag(PointerEventData&) override { gEvents.push_back("list end"); }
};

// Takes the selection, noting it in the shared events under its object's name.
class Picker : public Component, public SelectHandler {
  VSTUDIO_COMPONENT(Picker)
 public:
  void OnSelect() override { gEvents.push_back("select " + gameObject().name()); }
  void OnDeselect() override { gEvents.push_back("deselect " + gameObject().name()); }
};

// Screen 1000 x 1000; centres: Send (200, 500), Locked (400, 500), Base
// (800, 500) 200 wide with its Knob, List (500, 200) with its Item.
constexpr const char* kControls = R"({"name": "Controls", "objects": [
  {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}], "children": [
    {"name": "Send", "rect": {"anchoredPosition": [-300, 0]}, "components": [{"type": "Image"}, {"type": "Counter"},
      {"type": "Button", "onClick": [{"target": "Canvas/Send", "method": "Hit"}]}]},
    {"name": "Locked", "rect": {"anchoredPosition": [-100, 0]}, "components": [{"type": "Image"}, {"type": "Counter"},
      {"type": "Button", "interactable": false, "onClick": [{"target": "Canvas/Locked", "method": "Hit"}]}]},
    {"name": "Base", "rect": {"anchoredPosition": [300, 0], "sizeDelta": [200, 200]},
     "components": [{"type": "Image"}, {"type": "Stick"}], "children": [
      {"name": "Knob", "rect": {"sizeDelta": [50, 50]}, "components": [{"type": "Image"}]}]},
    {"name": "List", "rect": {"anchoredPosition": [0, -300], "sizeDelta": [300, 100]},
     "components": [{"type": "Image"}, {"type": "Scroller"}], "children": [
      {"name": "Item", "rect": {"sizeDelta": [80, 80]}, "components": [{"type": "Image"}, {"type": "Counter"},
        {"type": "Button", "onClick": [{"target": "Canvas/List/Item", "method": "Hit"}]}]}]}
  ]}]})";

// Carries a single touch. Two fingers reported together need one TouchInput with two reports,
// built by hand in the test.
InputEvent Finger(int id, TouchPhase phase, Vec2 at) { return TouchInput{{TouchReport{id, at, {}, phase}}}; }
InputEvent Mouse(bool down, Vec2 at) { return MouseInput{0, down, true, at, 0}; }
// A button of -1 stands for no button, so this moves the mouse without pressing or releasing
// anything.
InputEvent MouseAt(Vec2 at) { return MouseInput{-1, false, true, at, 0}; }

class PointerDispatch : public ::testing::Test {
 protected:
  // The scene text names components by type, so those it uses are registered before a load. Picker
  // is added from code instead. The screen size must stay 1000 x 1000, because the tests'
  // coordinates are worked out from it.
  void SetUp() override {
    gEvents.clear();
    h.engine().SetScreenSize(1000, 1000);
    h.engine().registry().Register<Counter>();
    h.engine().registry().Register<Stick>();
    h.engine().registry().Register<Scroller>();
  }
  // Runs one frame after loading, so that a test's first input meets a scene that has already been
  // through a frame.
  void Load(const char* name, const char* json) {
    h.WriteScene(name, json);
    ASSERT_TRUE(h.engine().scenes().LoadScene(name)) << h.log().Joined();
    h.driver().Frame();
  }
  // Each inner list is queued before one frame.
  void Play(const std::vector<std::vector<InputEvent>>& frames) {
    // An empty inner list still runs a frame, which is how a case lets time pass between press and
    // release.
    for (auto& events : frames) {
      for (auto& e : events) h.engine().input().Queue(e);
      h.driver().Frame();
    }
  }
  // The path must name a living object with a Counter, as both lookups are dereferenced unchecked.
  int Hits(const char* path) { return h.engine().Find(path)->GetComponent<Counter>()->hits; }

  testsupport::EngineHarness h;
};

TEST_F(PointerDispatch, ClicksReachButtonBindingsOnlyForAPressAndReleaseOverThem) {
  Load("Controls", kControls);
  const Vec2 send(200, 500), locked(400, 500), away(200, 900);
  struct Case {
    const char* name;
    std::vector<std::vector<InputEvent>> frames;
    int send, locked;
  };
  // The last two numbers are the clicks the case should add to Send and Locked. Finger 0 recurs
  // across cases, so each case has to end or cancel its touch before the next begins.
  const Case cases[] = {
      {"touch tap", {{Finger(0, TouchPhase::Began, send)}, {Finger(0, TouchPhase::Ended, send)}}, 1, 0},
      {"tap inside one frame", {{Finger(0, TouchPhase::Began, send), Finger(0, TouchPhase::Ended, send)}, {}}, 1, 0},
      {"small wobble",
       {{Finger(5, TouchPhase::Began, send)},
        {Finger(5, TouchPhase::Moved, send + Vec2(30, 0))},
        {Finger(5, TouchPhase::Ended, send + Vec2(30, 0))}},
       1,
       0},
      {"released elsewhere",
       {{Finger(0, TouchPhase::Began, send)},
        {Finger(0, TouchPhase::Moved, away)},
        {Finger(0, TouchPhase::Ended, away)}},
       0,
       0},
      {"canceled", {{Finger(0, TouchPhase::Began, send)}, {Finger(0, TouchPhase::Canceled, send)}}, 0, 0},
      {"pressed elsewhere",
       {{Finger(0, TouchPhase::Began, away)},
        {Finger(0, TouchPhase::Moved, send)},
        {Finger(0, TouchPhase::Ended, send)}},
       0,
       0},
      {"not interactable", {{Finger(0, TouchPhase::Began, locked)}, {Finger(0, TouchPhase::Ended, locked)}}, 0, 0},
      {"mouse click in one frame", {{Mouse(true, send), Mouse(false, send)}}, 1, 0},
      {"mouse press and release", {{Mouse(true, send)}, {}, {Mouse(false, send)}}, 1, 0},
      {"two fingers",
       {{TouchInput{{{1, send, {}, TouchPhase::Began}, {2, locked, {}, TouchPhase::Began}}}},
        {TouchInput{{{1, send, {}, TouchPhase::Ended}, {2, locked, {}, TouchPhase::Ended}}}}},
       1,
       0},
  };
  for (const Case& c : cases) {
    // All cases share one loaded scene and the counters keep growing, so each case is judged by
    // the difference it makes.
    int sendBefore = Hits("Canvas/Send"), lockedBefore = Hits("Canvas/Locked");
    Play(c.frames);
    // One more frame before the counts are read, for cases that press and release within a single
    // frame.
    h.driver().Frame();
    EXPECT_EQ(Hits("Canvas/Send") - sendBefore, c.send) << c.name;
    EXPECT_EQ(Hits("Canvas/Locked") - lockedBefore, c.locked) << c.name;
  }
  // None of the points used lies on Base or List, so no drag or press handler may have been
  // called.
  EXPECT_TRUE(gEvents.empty());
}

TEST_F(PointerDispatch, DragsGoToTheNearestHandlerAndStayWithItUntilRelease) {
  Load("Controls", kControls);
  // Pressed on the knob; the base above it takes press and drag. Under the
  // drag threshold nothing begins; a still finger sends no drag; the drag
  // follows the finger beyond the base.
  Play({{Finger(0, TouchPhase::Began, {800, 500})},
        {Finger(0, TouchPhase::Moved, {805, 500})},
        {Finger(0, TouchPhase::Moved, {900, 500})},
        {Finger(0, TouchPhase::Stationary, {900, 500})},
        {Finger(0, TouchPhase::Moved, {990, 500})},
        {Finger(0, TouchPhase::Ended, {990, 500})}});
  // Base spans x 700 to 900. The 5 pixel move is too short to begin a drag; the move to 900 gives
  // both "begin" and the first "drag", and 990 is still delivered though it is outside. On
  // release, "up" comes before "end".
  EXPECT_EQ(gEvents, (std::vector<std::string>{"down", "begin", "drag 900", "drag 990", "up", "end"}));

  // A drag that starts on a button inside the list is the list's, and the
  // button's click is off even when the finger comes back.
  gEvents.clear();
  // Item spans x 460 to 540 and List 350 to 650, so 560 is off the button but still on the list.
  // The release at 500 is over the button again, yet must not count as a click.
  Play({{Finger(1, TouchPhase::Began, {500, 200})},
        {Finger(1, TouchPhase::Moved, {560, 200})},
        {Finger(1, TouchPhase::Moved, {500, 200})},
        {Finger(1, TouchPhase::Ended, {500, 200})}});
  EXPECT_EQ(gEvents, (std::vector<std::string>{"list begin", "list drag", "list drag", "list end"}));
  EXPECT_EQ(Hits("Canvas/List/Item"), 0);

  // The mouse drags the same way.
  gEvents.clear();
  Play({{Mouse(true, {800, 500})}, {MouseAt({850, 520})}, {Mouse(false, {850, 520})}});
  EXPECT_EQ(gEvents, (std::vector<std::string>{"down", "begin", "drag 850", "up", "end"}));

  // A handler destroyed during the drag gets nothing more, and nothing breaks.
  gEvents.clear();
  Play({{Finger(2, TouchPhase::Began, {800, 500})}, {Finger(2, TouchPhase::Moved, {900, 500})}});
  // Removes Base, and Knob with it, while finger 2 is still down. The scene has no stick
  // afterwards, so this step has to come last in the test.
  h.engine().DestroyImmediate(h.engine().Find("Canvas/Base"));
  Play({{Finger(2, TouchPhase::Moved, {950, 500})}, {Finger(2, TouchPhase::Ended, {950, 500})}});
  EXPECT_EQ(gEvents, (std::vector<std::string>{"down", "begin", "drag 900"}));
}

// Screen 1000 x 1000. Overlay comes first in the file but sorts in front.
constexpr const char* kLayers = R"({"name": "Layers", "objects": [
  {"name": "Overlay", "rect": {}, "components": [{"type": "Canvas", "sortingOrder": 1}], "children": [
    {"name": "Badge", "rect": {"sizeDelta": [20, 20]}, "components": [{"type": "Image"}]}]},
  {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}], "children": [
    {"name": "Back", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, "components": [{"type": "Image"}]},
    {"name": "Panel", "rect": {"sizeDelta": [400, 400]}, "components": [{"type": "Image"}], "children": [
      {"name": "Icon", "rect": {}, "components": [{"type": "Image"}]},
      {"name": "Label", "rect": {}, "components": [{"type": "Text", "text": "x", "raycastTarget": false}]},
      {"name": "Hidden", "active": false, "rect": {}, "components": [{"type": "Image"}]},
      {"name": "Off", "rect": {}, "components": [{"type": "Image", "enabled": false}]}]},
    {"name": "Top", "rect": {"sizeDelta": [50, 50]}, "components": [{"type": "RawImage"}]}]},
  {"name": "NoCanvas", "rect": {}, "components": [{"type": "Image"}]}
]})";

// A result without an object is listed as "?", so it fails a comparison instead of being
// dereferenced.
std::vector<std::string> Names(const std::vector<RaycastResult>& hits) {
  std::vector<std::string> out;
  for (auto& r : hits) out.push_back(r.gameObject ? r.gameObject->name() : "?");
  return out;
}

TEST_F(PointerDispatch, GraphicRaycastsListTargetsFrontMostFirst) {
  Load("Layers", kLayers);
  // Puts the graphic right under the ray, so its absence from the hits is down to having no canvas
  // above it and not to its place.
  h.engine().Find("NoCanvas")->transform().SetPosition({500, 500, 0});
  using Names_ = std::vector<std::string>;
  // The canvas with the higher sortingOrder comes first. Within a canvas, later siblings precede
  // earlier ones and children precede their parent: Top, then Icon, then Panel, then Back. Label,
  // Hidden and Off lie at the same point but are no raycast target, inactive and disabled.
  EXPECT_EQ(Names(RaycastGraphics(h.engine(), {500, 500})), (Names_{"Badge", "Top", "Icon", "Panel", "Back"}));
  // Panel reaches from 300 to 700, so y 690 is still on it, while Top ends at 525.
  EXPECT_EQ(Names(RaycastGraphics(h.engine(), {500, 690})), (Names_{"Panel", "Back"}));
  EXPECT_EQ(Names(RaycastGraphics(h.engine(), {0, 1000})), (Names_{"Back"}));  // edges count
  EXPECT_EQ(Names(RaycastGraphics(h.engine(), {-1, 500})), Names_{});

  // One canvas's own ray caster sees that canvas alone.
  auto* caster = h.engine().Find("Canvas")->AddComponent<GraphicRaycaster>();
  PointerEventData at;
  at.position = {500, 500};
  std::vector<RaycastResult> mine;
  caster->Raycast(at, mine);
  // Badge is missing although it is in front, since it belongs to the other canvas.
  EXPECT_EQ(Names(mine), (Names_{"Top", "Icon", "Panel", "Back"}));

  // Deactivating a parent or disabling a canvas takes its graphics away.
  h.engine().Find("Panel")->SetActive(false);
  // Only the Canvas component is disabled here; the Overlay object stays active, and Badge must
  // vanish all the same.
  h.engine().Find("Overlay")->GetComponent<Canvas>()->SetEnabled(false);
  EXPECT_EQ(Names(RaycastGraphics(h.engine(), {500, 500})), (Names_{"Top", "Back"}));
}

TEST_F(PointerDispatch, PointerOverUiFollowsTheMouseAndEachFinger) {
  Load("Layers", kLayers);
  auto* events = h.engine().Find("Canvas")->AddComponent<EventSystem>();
  auto& pointers = h.engine().System<PointerDispatcher>();
  // No mouse reported yet: over nothing, though the mouse's default corner is on "Back".
  h.driver().Frame();
  // Shows that the corner does hit something, so the false below comes from the mouse being
  // unreported.
  ASSERT_FALSE(RaycastGraphics(h.engine(), {0, 0}).empty());
  EXPECT_FALSE(pointers.IsPointerOverGameObject(-1));
  Play({{MouseAt({10, 10}), Finger(3, TouchPhase::Began, {500, 500})}});
  EXPECT_TRUE(pointers.IsPointerOverGameObject(-1));
  // Without an argument the event system answers for the mouse, as id -1 does on the dispatcher.
  EXPECT_TRUE(events->IsPointerOverGameObject());
  EXPECT_TRUE(pointers.IsPointerOverGameObject(3));
  EXPECT_FALSE(pointers.IsPointerOverGameObject(4));  // no such finger
  // Of the five graphics under the finger, the front-most is the one entered.
  EXPECT_EQ(pointers.PointerData(3)->pointerEnter.get(), h.engine().Find("Badge"));

  // Back was the only graphic at (10, 10), so that point is now over nothing.
  h.engine().Find("Back")->SetActive(false);
  Play({{Finger(3, TouchPhase::Moved, {10, 10})}});
  EXPECT_FALSE(pointers.IsPointerOverGameObject(-1));  // the finger moved the mouse, over nothing now
  EXPECT_FALSE(pointers.IsPointerOverGameObject(3));
  Play({{Finger(3, TouchPhase::Moved, {500, 500})}, {Finger(3, TouchPhase::Ended, {500, 500})}});
  EXPECT_FALSE(pointers.IsPointerOverGameObject(3));  // lifted
  // The mouse stays where the finger last took it, at (500, 500), where Badge still is.
  EXPECT_TRUE(pointers.IsPointerOverGameObject(-1));
}

// A handover of the selection deselects the old object before it selects the new one.
TEST_F(PointerDispatch, TheOldSelectionIsLeftBeforeTheNewIsSelected) {
  Load("Controls", kControls);
  // Picker goes on Base, while the tap lands on its child Knob, so the selection has to be found
  // on the parent.
  for (const char* path : {"Canvas/Send", "Canvas/Base"}) h.engine().Find(path)->AddComponent<Picker>();
  const Vec2 send(200, 500), base(800, 500), nothing(500, 900);
  auto tap = [&](Vec2 at) { Play({{Finger(0, TouchPhase::Began, at)}, {Finger(0, TouchPhase::Ended, at)}}); };
  tap(send);
  tap(base);
  tap(nothing);
  // Send has no press handler, so its tap notes the selection alone. On Base the selection changes
  // hands before "down" is delivered. The tap on empty screen selects nothing and only deselects
  // Base.
  EXPECT_EQ(gEvents,
            (std::vector<std::string>{"select Send", "deselect Send", "select Base", "down", "up", "deselect Base"}));
}

}  // namespace
