#pragma once
// The UI elements of a screen-space overlay canvas: canvas, text, image, raw
// image, slider and button. They hold state for the viewer's logic and the
// layout rules; nothing is drawn.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/core/RectTransform.h>
#include <engine/input/PointerEvents.h>
#include <engine/snapshot/SnapshotSource.h>
#include <engine/ui/Texture.h>
#include <engine/ui/UiLayout.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class TextMeasure;

// The root of a screen-space overlay: its rectangle covers the screen and its
// world position is the screen centre.
class Canvas : public Component {
  VSTUDIO_COMPONENT(Canvas)
 public:
  void Awake() override { Fit(); }
  void Fields(FieldVisitor& f) override { f("sortingOrder", sortingOrder); }
  void Fit();            // the layout pass calls it each frame
  int sortingOrder = 0;  // a canvas with a higher order is drawn in front
};

class Graphic : public Component, public SnapshotSource {
 public:
  void Fields(FieldVisitor& f) override;
  const char* SnapshotGroup() const override { return "ui"; }
  void WriteSnapshot(SnapshotWriter& w) const override;
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;
  RectTransform* rectTransform() const;
};

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

// Parses "MiddleLeft" and the like; false when unknown.
bool ParseTextAnchor(const std::string& s, TextAnchor& out);
const char* TextAnchorName(TextAnchor a);

class Text : public Graphic, public LayoutInput {
  VSTUDIO_COMPONENT(Text)
 public:
  void Awake() override;
  void OnDestroy() override;
  void Fields(FieldVisitor& f) override;
  void WriteSnapshot(SnapshotWriter& w) const override;
  const std::string& text() const { return text_; }
  void SetText(std::string t) {
    text_ = std::move(t);
    ++textWrites_;
  }
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  // Size the text needs, measured by the engine's TextMeasure: the widest
  // line, and the height of all lines.
  float preferredWidth() const;
  float preferredHeight() const;

 private:
  Vec2 PreferredSize() const;
  bool LayoutInputChanged() override;
  Transform& LayoutTransform() override { return transform(); }

  std::string text_;
  std::uint64_t textWrites_ = 0;
  std::uint64_t laidOutWrites_ = 0;
  int laidOutFontSize_ = 0;
  // Asked for every frame by layout; measured again only when something changed.
  mutable TextMeasure* measure_ = nullptr;
  mutable bool measured_ = false;
  mutable std::string measuredText_;
  mutable int measuredFontSize_ = 0;
  mutable std::uint64_t measuredFontVersion_ = 0;
  mutable Vec2 measuredSize_{0, 0};
};

class Image : public Graphic {
  VSTUDIO_COMPONENT(Image)
 public:
  std::shared_ptr<Sprite> sprite;
  // "sprite": the picture file it shows, read by LoadSpriteFiles from the
  // folder the placing code names; until then it draws its colour.
  std::string spriteFile;
  bool preserveAspect = false;
  void Fields(FieldVisitor& f) override;
  void WriteSnapshot(SnapshotWriter& w) const override;
};

class RawImage : public Graphic {
  VSTUDIO_COMPONENT(RawImage)
 public:
  void WriteSnapshot(SnapshotWriter& w) const override;
  std::shared_ptr<Texture2D> texture;
};

class Slider : public Component, public SnapshotSource {
  VSTUDIO_COMPONENT(Slider)
 public:
  void Fields(FieldVisitor& f) override;
  const char* SnapshotGroup() const override { return "ui"; }
  void WriteSnapshot(SnapshotWriter& w) const override;
  float value() const { return value_; }
  void SetValue(float v);  // clamped to [minValue, maxValue]
  float minValue() const { return minValue_; }
  float maxValue() const { return maxValue_; }
  float normalizedValue() const;  // 0 at the minimum, 1 at the maximum
  // Drawn as a track over its rectangle, filled from the left up to the value.
  Color backgroundColor{1, 1, 1, 0.25f};
  Color fillColor{1, 1, 1, 1};
  // The value is clamped to the new range at once.
  void SetMinValue(float v);
  void SetMaxValue(float v);

 private:
  float minValue_ = 0;
  float maxValue_ = 1;
  float value_ = 0;
};

class Button : public Component, public PointerClickHandler, public SnapshotSource {
  VSTUDIO_COMPONENT(Button)
 public:
  const char* SnapshotGroup() const override { return "ui"; }
  void WriteSnapshot(SnapshotWriter& w) const override;
  void OnPointerClick(PointerEventData&) override { Click(); }
  void Fields(FieldVisitor& f) override;
  bool interactable = true;
  std::vector<EventBinding> onClick;
  // Multiply the colour of the graphics of its object while it is in the state.
  Color normalColor{1, 1, 1, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  Color tint() const;  // of its state now: pressed while a pointer holds it
  // A press: runs every bound handler in order when interactable; a target
  // that is gone is logged and skipped, and a handler that destroys the
  // button ends the click. Returns whether the click was taken.
  bool Click();
};

// Content-size fitter on the horizontal axis: width = preferred text width.
class ContentSizeFitter : public Component, public LayoutInput {
  VSTUDIO_COMPONENT(ContentSizeFitter)
 public:
  void Awake() override;
  void OnDestroy() override;
  void Fields(FieldVisitor& f) override;
  bool horizontalPreferred = true;
  void Fit();  // the layout pass calls it; call it directly for a forced pass

 private:
  bool LayoutInputChanged() override;
  Transform& LayoutTransform() override { return transform(); }
  bool laidOutHorizontal_ = true;
};

// Applies every rectangle top-down at once (a forced pass).
void LayoutNow(Engine& engine);
// Adds the system (UiLayout) that lays out what changed in every frame's GUI
// step, after OnGUI.
void InstallUiLayout(Engine& engine);

}  // namespace engine
