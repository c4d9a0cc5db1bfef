/*
 * Works out what lies under each pointer, keeps the result in that pointer's PointerEventData and
 * turns presses, releases and movement into handler calls. AfterInput sets the order: Move
 * refreshes position and hit first, since Press, Release and Drag read them from the same data.
 * Press picks the objects for the press and the drag, and later steps go to those objects wherever
 * the pointer has moved. Typed text is sent last, so it reaches an object selected by a press in
 * the same step.
 */
#include <engine/input/PointerDispatcher.h>

#include <engine/input/GraphicRaycaster.h>

#include <exception>
#include <string>
#include <vector>

namespace engine {
namespace {

GameObject* ParentOf(const GameObject& g) {
  Transform* p = g.transform().parent();
  return p ? &p->gameObject() : nullptr;
}

template <class H>
bool Takes(const GameObject& g) {
  for (auto& c : g.components())
    if (dynamic_cast<H*>(c.get()) && !c->IsDestroyed() && c->isActiveAndEnabled()) return true;
  return false;
}

// The object itself or its nearest ancestor with a component taking any of H.
template <class... H>
GameObject* Nearest(GameObject* from) {
  // The walk starts at `from` itself, and a null start gives nullptr. With several H, one of them
  // is enough: an object that has just an EndDragHandler already counts as a drag target.
  for (GameObject* g = from; g; g = ParentOf(*g))
    if ((Takes<H>(*g) || ...)) return g;
  return nullptr;
}

// Calls every active, enabled component of `target` that takes H. A handler
// may add, disable or destroy components; an exception is logged and the
// frame goes on.
template <class H, class F>
void Send(Engine& engine, GameObject* target, const char* what, F&& call) {
  if (!target || target->IsDestroyed()) return;
  // The takers are gathered before the first call, because a handler that adds or removes
  // components would change the list being walked. A component added by a handler does not get
  // this event.
  std::vector<Weak<Component>> takers;
  for (auto& c : target->components())
    if (dynamic_cast<H*>(c.get())) takers.emplace_back(c.get());
  for (auto& w : takers) {
    Component* c = w.get();
    // Asked again before each call, since an earlier handler of the same event may have disabled
    // or destroyed this component.
    if (!c || !c->isActiveAndEnabled()) continue;
    try {
      call(*dynamic_cast<H*>(c));
    } catch (const std::exception& e) {
      engine.log().Error(std::string(what) + " of " + c->TypeName() + " on '" + c->gameObject().name() +
                         "' failed: " + e.what());
    }
  }
}

}  // namespace

void PointerDispatcher::Install(Engine& engine) { engine.AddSystem(std::make_shared<PointerDispatcher>(engine)); }

bool PointerDispatcher::IsPointerOverGameObject(int pointerId) const {
  const PointerEventData* p = PointerData(pointerId);
  return p && p->pointerEnter;
}

const PointerEventData* PointerDispatcher::PointerData(int pointerId) const {
  if (pointerId == -1) return mouseKnown_ ? &mouse_ : nullptr;
  auto it = fingers_.find(pointerId);
  return it == fingers_.end() ? nullptr : &it->second;
}

bool PointerDispatcher::IsPressing(const GameObject& object) const {
  // pointerPress is reset on release, and also when another object takes the drag, so a match
  // means the press still belongs to `object`.
  if (mouseKnown_ && mouse_.pointerPress.get() == &object) return true;
  for (const auto& [id, finger] : fingers_)
    if (finger.pointerPress.get() == &object) return true;
  return false;
}

void PointerDispatcher::SetSelected(GameObject* object) {
  // A select handler that changes the selection again is ignored: the change
  // under way finishes first.
  if (selecting_) return;
  GameObject* old = selected_.get();
  if (old == object) return;
  selecting_ = true;
  // Stored before the calls, so that selected() already gives the new object while OnDeselect
  // runs.
  selected_ = object;
  Send<SelectHandler>(engine_, old, "OnDeselect", [](SelectHandler& h) { h.OnDeselect(); });
  Send<SelectHandler>(engine_, object, "OnSelect", [](SelectHandler& h) { h.OnSelect(); });
  selecting_ = false;
}

void PointerDispatcher::AfterInput() {
  Input& input = engine_.input();
  // The mouse's hover follows it even while touches drive the events; with
  // no mouse reported yet there is nothing to hover and no cast to make.
  PointerEventData& mouse = mouse_;
  mouse.pointerId = -1;
  if (input.mousePresent()) {
    Vec2 at = input.mousePosition();
    // The first sighting has no earlier position to compare with: a mouse first seen at (400, 300)
    // would otherwise report a move of that size from the default (0, 0).
    Move(mouse, at, mouseKnown_ ? at - mouse.position : Vec2(0, 0));
    mouseKnown_ = true;
  }
  if (input.touchCount() > 0) {
    for (const Touch& t : input.touches()) {
      // Must be asked before the lookup below, which inserts the finger and would make it look
      // known.
      bool created = fingers_.count(t.fingerId) == 0;
      PointerEventData& p = fingers_[t.fingerId];
      p.pointerId = t.fingerId;
      Move(p, t.position, t.deltaPosition);
      // A finger first seen in a later phase still presses where it is.
      if (created || t.phase == TouchPhase::Began) Press(p);
      if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
        // A finger whose first report is already Ended is pressed above and released here, so a
        // tap within one frame still clicks. The entry is erased only afterwards, because `p`
        // refers into the map.
        Release(p, t.phase == TouchPhase::Canceled);
        fingers_.erase(t.fingerId);
      } else {
        Drag(p);
      }
    }
  } else {
    // Down is handled before up, so a button pressed and released within one frame gives a whole
    // click.
    if (input.GetMouseButtonDown(0)) Press(mouse);
    if (input.GetMouseButtonUp(0))
      Release(mouse, false);
    else if (input.GetMouseButton(0))
      Drag(mouse);
  }
  TypeText();
}

void PointerDispatcher::Move(PointerEventData& p, Vec2 position, Vec2 delta) {
  p.position = position;
  p.delta = delta;
  std::vector<RaycastResult> hits = RaycastGraphics(engine_, position);
  // With nothing hit, the empty result also clears pointerEnter, so the pointer is over no object.
  p.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
  p.pointerEnter = p.pointerCurrentRaycast.gameObject;
}

void PointerDispatcher::Press(PointerEventData& p) {
  p.eligibleForClick = true;
  p.dragging = false;
  p.pressPosition = p.position;
  GameObject* hit = p.pointerEnter.get();
  // A press where nothing takes selection passes nullptr and so deselects the current object.
  SetSelected(Nearest<SelectHandler>(hit));
  // An object taking the down event wins over one that takes only clicks. If a child takes down
  // and its parent takes clicks, the press belongs to the child; Release then finds the parent as
  // click target, and no click is sent.
  GameObject* pressed = Nearest<PointerDownHandler>(hit);
  if (pressed)
    Send<PointerDownHandler>(engine_, pressed, "OnPointerDown", [&](PointerDownHandler& h) { h.OnPointerDown(p); });
  else
    pressed = Nearest<PointerClickHandler>(hit);
  p.pointerPress = pressed;
  // Read from pointerEnter again instead of `hit`, because select and down handlers have run in
  // between and may have destroyed the object.
  p.pointerDrag = Nearest<BeginDragHandler, DragHandler, EndDragHandler>(p.pointerEnter.get());
}

void PointerDispatcher::Release(PointerEventData& p, bool canceled) {
  GameObject* pressed = p.pointerPress.get();
  Send<PointerUpHandler>(engine_, pressed, "OnPointerUp", [&](PointerUpHandler& h) { h.OnPointerUp(p); });
  GameObject* clicked = Nearest<PointerClickHandler>(p.pointerEnter.get());
  // The click target is looked up anew from where the pointer is now, so sliding off the object
  // before letting go gives no click. A drag taken by the pressed object itself does not prevent
  // one.
  if (!canceled && pressed && pressed == clicked && p.eligibleForClick)
    Send<PointerClickHandler>(engine_, pressed, "OnPointerClick", [&](PointerClickHandler& h) { h.OnPointerClick(p); });
  if (p.dragging)
    Send<EndDragHandler>(engine_, p.pointerDrag.get(), "OnEndDrag", [&](EndDragHandler& h) { h.OnEndDrag(p); });
  // Cleared only after the up, click and end-drag calls, so their handlers can still read who was
  // pressed and dragged.
  p.pointerPress.reset();
  p.pointerDrag.reset();
  p.dragging = false;
  p.eligibleForClick = false;
}

void PointerDispatcher::Drag(PointerEventData& p) {
  GameObject* drag = p.pointerDrag.get();
  if (!drag) return;
  bool moving = p.delta != Vec2(0, 0);
  // The straight distance from the press counts, not the path travelled: with a threshold of 10,
  // going from (100, 100) to (106, 108) is exactly 10 and starts the drag.
  if (!p.dragging && moving && glm::length(p.position - p.pressPosition) >= dragThreshold) {
    p.dragging = true;
    Send<BeginDragHandler>(engine_, drag, "OnBeginDrag", [&](BeginDragHandler& h) { h.OnBeginDrag(p); });
  }
  // The step that begins a drag carries on to OnDrag below; a pointer held still sends nothing.
  if (!p.dragging || !moving) return;
  // A drag taken by another object than the press ends the press: no click.
  if (GameObject* pressed = p.pointerPress.get(); pressed && pressed != p.pointerDrag.get()) {
    Send<PointerUpHandler>(engine_, pressed, "OnPointerUp", [&](PointerUpHandler& h) { h.OnPointerUp(p); });
    p.eligibleForClick = false;
    p.pointerPress.reset();
  }
  Send<DragHandler>(engine_, p.pointerDrag.get(), "OnDrag", [&](DragHandler& h) { h.OnDrag(p); });
}

void PointerDispatcher::TypeText() {
  for (const TextInput& typed : engine_.input().textInput()) {
    bool taken = false;
    // The call stands left of the || so that every taker on the object gets the text, even after
    // an earlier one took it.
    Send<TextInputHandler>(engine_, selected_.get(), "OnTextInput",
                           [&](TextInputHandler& h) { taken = h.OnTextInput(typed.text, typed.submit) || taken; });
    if (!taken) engine_.log().Error("Typed text was dropped: no input field has focus.");
  }
}

}  // namespace engine
