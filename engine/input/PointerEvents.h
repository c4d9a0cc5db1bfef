#pragma once
// What the pointer dispatcher hands to UI components, and the handler
// interfaces they implement to receive it. A component takes an event by
// deriving from the interface; the dispatcher sends each event to the nearest
// object, from the one under the pointer up through its parents, that has an
// active and enabled component taking it.

#include <engine/core/GameObject.h>
#include <engine/core/Types.h>
#include <engine/core/Weak.h>

namespace engine {

class Graphic;

// One graphic under a screen point, as the graphic ray caster finds it.
struct RaycastResult {
  Weak<GameObject> gameObject;
  Weak<Graphic> graphic;
  Vec2 screenPosition{0, 0};
  int sortingOrder = 0;  // of the graphic's canvas
  int depth = 0;         // draw order inside the canvas; higher is in front
};

struct PointerEventData {
  int pointerId = -1;        // -1 the mouse (its left button), else a finger id
  Vec2 position{0, 0};       // screen pixels from the bottom-left
  Vec2 delta{0, 0};          // movement since the last frame
  Vec2 pressPosition{0, 0};  // where the press began
  bool dragging = false;
  bool eligibleForClick = false;        // a release now would still be a click
  RaycastResult pointerCurrentRaycast;  // front-most graphic under the pointer this frame
  Weak<GameObject> pointerEnter;        // its object
  Weak<GameObject> pointerPress;        // the object that took the press
  Weak<GameObject> pointerDrag;         // the object that takes the drag
};

class PointerDownHandler {
 public:
  virtual ~PointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& data) = 0;
};

class PointerUpHandler {
 public:
  virtual ~PointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& data) = 0;  // to the object that took the press
};

class PointerClickHandler {
 public:
  virtual ~PointerClickHandler() = default;
  // Press and release over the same object, with no drag taken by another.
  virtual void OnPointerClick(PointerEventData& data) = 0;
};

class BeginDragHandler {
 public:
  virtual ~BeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& data) = 0;
};

class DragHandler {
 public:
  virtual ~DragHandler() = default;
  virtual void OnDrag(PointerEventData& data) = 0;  // each frame the pointer moves while dragging
};

class EndDragHandler {
 public:
  virtual ~EndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& data) = 0;
};

// The selected object: a press selects the nearest object taking selection
// under the pointer, or nothing.
class SelectHandler {
 public:
  virtual ~SelectHandler() = default;
  virtual void OnSelect() = 0;
  virtual void OnDeselect() = 0;
};

// Typed text goes to the selected object; true when a component took it.
class TextInputHandler {
 public:
  virtual ~TextInputHandler() = default;
  virtual bool OnTextInput(const std::string& text, bool submit) = 0;
};

}  // namespace engine
