/*
 * Holds the behaviour of the canvas elements: loading fields, feeding layout, answering clicks and
 * writing snapshots. Values come in through Fields and go out through WriteSnapshot. Text and
 * ContentSizeFitter register with UiLayout in Awake and leave it in OnDestroy; in between, the
 * pass polls LayoutInputChanged, marks what changed, and has the fitter pull its width from the
 * Text's cached measurement.
 */
#include <engine/ui/Ui.h>

#include <engine/core/Engine.h>
#include <engine/input/PointerDispatcher.h>
#include <engine/snapshot/SnapshotWriter.h>
#include <engine/ui/TextMeasure.h>

#include <algorithm>

namespace engine {

// Only a root rectangle is fitted; a nested canvas keeps its own size. A 1920x1080 screen gives
// that size and the position (960, 540), which is the centre because the pivot is centred.
void Canvas::Fit() {
  auto* rt = transform().AsRect();
  if (!rt || transform().parent()) return;
  Vec2 screen(static_cast<float>(engine().screenWidth()), static_cast<float>(engine().screenHeight()));
  rt->SetRootSize(screen);
  rt->SetSizeDelta(screen);
  rt->SetPivot({0.5f, 0.5f});
  transform().SetPosition(Vec3(screen.x / 2, screen.y / 2, 0));
}

void Graphic::Fields(FieldVisitor& f) {
  f("color", color);
  f("raycastTarget", raycastTarget);
}

RectTransform* Graphic::rectTransform() const { return transform().AsRect(); }

// The match is exact, case included. On an unknown name `out` is left untouched, so Text::Fields
// keeps the alignment it had.
bool ParseTextAnchor(const std::string& s, TextAnchor& out) {
  static const std::pair<const char*, TextAnchor> kNames[] = {
      {"UpperLeft", TextAnchor::UpperLeft},       {"UpperCenter", TextAnchor::UpperCenter},
      {"UpperRight", TextAnchor::UpperRight},     {"MiddleLeft", TextAnchor::MiddleLeft},
      {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
      {"LowerLeft", TextAnchor::LowerLeft},       {"LowerCenter", TextAnchor::LowerCenter},
      {"LowerRight", TextAnchor::LowerRight}};
  for (auto& [n, a] : kNames)
    if (s == n) {
      out = a;
      return true;
    }
  return false;
}

const char* TextAnchorName(TextAnchor a) {
  // Indexed by the enumerator's value, so the order here must follow TextAnchor.
  static constexpr const char* kNames[] = {"UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
                                           "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
  return kNames[static_cast<int>(a)];
}

// Takes the present inputs as already laid out and marks the transform itself, so the first poll
// doesn't report the same state again.
void Text::Awake() {
  laidOutWrites_ = textWrites_;
  laidOutFontSize_ = fontSize;
  engine().System<UiLayout>().Watch(*this);
  transform().MarkLayoutDirty();
}

// UiLayout keeps a plain pointer to this text, which must be gone before the text is.
void Text::OnDestroy() { engine().System<UiLayout>().Forget(*this); }

// Reports a change once: the new values are stored before returning true. Alignment is not
// compared because measuring doesn't use it.
bool Text::LayoutInputChanged() {
  if (laidOutWrites_ == textWrites_ && laidOutFontSize_ == fontSize) return false;
  laidOutWrites_ = textWrites_;
  laidOutFontSize_ = fontSize;
  return true;
}

void Text::Fields(FieldVisitor& f) {
  Graphic::Fields(f);
  f("text", text_);
  // The visitor may have written text_ without going through SetText, so the write is counted
  // here. A needless count costs a layout, not a measurement, since PreferredSize compares the
  // text itself.
  ++textWrites_;
  f("fontSize", fontSize);
  std::string align;
  f("alignment", align);
  // An empty name means the visitor supplied none, and the alignment stays.
  if (!align.empty()) ParseTextAnchor(align, alignment);
}

// The cached size holds for one combination of text, font size and font version; a difference in
// any of them measures again. The flag covers the first call, when the stored keys mean nothing
// yet.
Vec2 Text::PreferredSize() const {
  if (!measure_) measure_ = &engine().System<TextMeasure>();
  if (!measured_ || measuredFontSize_ != fontSize || measuredFontVersion_ != measure_->fontVersion() ||
      measuredText_ != text_) {
    measuredSize_ = measure_->Measure(text_, fontSize);
    measuredText_ = text_;
    measuredFontSize_ = fontSize;
    measuredFontVersion_ = measure_->fontVersion();
    measured_ = true;
  }
  return measuredSize_;
}

float Text::preferredWidth() const { return PreferredSize().x; }

float Text::preferredHeight() const { return PreferredSize().y; }

void Image::Fields(FieldVisitor& f) {
  Graphic::Fields(f);
  f("sprite", spriteFile);
  f("preserveAspect", preserveAspect);
}

void Slider::Fields(FieldVisitor& f) {
  f("minValue", minValue_);
  f("maxValue", maxValue_);
  f("value", value_);
  // Clamped only after both limits are read, so a loaded value is held to the loaded range and not
  // to the defaults.
  SetValue(value_);
  f("backgroundColor", backgroundColor);
  f("fillColor", fillColor);
}

void Slider::SetValue(float v) {
  // std::clamp needs its lower bound first, so a reversed range is put in order: with minimum 10
  // and maximum 0, a value of 12 becomes 10.
  value_ = std::clamp(v, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
}

float Slider::normalizedValue() const {
  const float span = maxValue_ - minValue_;
  // An empty range gives 0 instead of dividing by zero. A reversed range works too: minimum 10,
  // maximum 0 and value 7.5 give -2.5 / -10 = 0.25.
  return span == 0 ? 0 : std::clamp((value_ - minValue_) / span, 0.0f, 1.0f);
}

// Clamping overwrites the value, so widening the range later doesn't bring the old one back. When
// both limits move, the value is clamped to the intermediate range as well.
void Slider::SetMinValue(float v) {
  minValue_ = v;
  SetValue(value_);
}

void Slider::SetMaxValue(float v) {
  maxValue_ = v;
  SetValue(value_);
}

void Button::Fields(FieldVisitor& f) {
  f("interactable", interactable);
  f("onClick", onClick);
  f("normalColor", normalColor);
  f("pressedColor", pressedColor);
  f("disabledColor", disabledColor);
}

Color Button::tint() const {
  // Checked first, so a disabled button held by a pointer still shows the disabled colour.
  if (!interactable) return disabledColor;
  return engine().System<PointerDispatcher>().IsPressing(gameObject()) ? pressedColor : normalColor;
}

bool Button::Click() {
  if (!interactable || !isActiveAndEnabled()) return false;
  // Copy: a handler may change the bindings.
  std::vector<EventBinding> bindings = onClick;
  for (auto& b : bindings) {
    if (IsDestroyed()) break;  // a handler replaced the scene, say
    GameObject* target = b.object.get();
    if (!target) {
      LogError("Button on '" + gameObject().name() + "' can't call " + b.method + ": its target '" + b.target +
               "' is gone.");
      continue;
    }
    target->SendMessage(b.method, b.arg);
  }
  // Also true when there were no bindings or every target was gone: the button accepted the click.
  return true;
}

void ContentSizeFitter::Awake() {
  laidOutHorizontal_ = horizontalPreferred;
  engine().System<UiLayout>().Watch(*this);
  transform().MarkLayoutDirty();
}

void ContentSizeFitter::OnDestroy() { engine().System<UiLayout>().Forget(*this); }

bool ContentSizeFitter::LayoutInputChanged() {
  if (laidOutHorizontal_ == horizontalPreferred) return false;
  laidOutHorizontal_ = horizontalPreferred;
  return true;
}

void ContentSizeFitter::Fields(FieldVisitor& f) { f("horizontalPreferred", horizontalPreferred); }

// Sets the width only, and leaves it as it is when the option is off. UiLayout calls this before
// applying the rectangle, so the new width counts in the same pass.
void ContentSizeFitter::Fit() {
  auto* rt = transform().AsRect();
  Text* text = GetComponent<Text>();
  if (!rt || !text || !horizontalPreferred) return;
  rt->SetSizeWithCurrentAnchors(true, text->preferredWidth());
}

// Ignores the marks but doesn't poll the watched inputs, so a change made just before may be laid
// out again in the next frame's pass.
void LayoutNow(Engine& engine) { engine.System<UiLayout>().LayOutAll(); }

// Must come before any Text or ContentSizeFitter awakes, since their Awake looks this system up.
void InstallUiLayout(Engine& engine) { engine.AddSystem(std::make_shared<UiLayout>(engine)); }

void Graphic::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("color", color);
  w.Field("raycastTarget", raycastTarget);
}

void Text::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("kind", "text");
  Graphic::WriteSnapshot(w);
  w.Field("text", text_);
  w.Field("fontSize", fontSize);
  w.Field("alignment", TextAnchorName(alignment));
}

void Image::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("kind", "image");
  Graphic::WriteSnapshot(w);
  w.Texture("texture", sprite ? sprite->texture : nullptr);
  // Without a sprite the rectangle is left out altogether, while the texture entry is still
  // written with a null texture.
  if (sprite) {
    // The part of the texture shown, in its pixels from the bottom-left.
    w.BeginArray("spriteRect");
    w.Value(sprite->x);
    w.Value(sprite->y);
    w.Value(sprite->width);
    w.Value(sprite->height);
    w.EndArray();
  }
  w.Field("preserveAspect", preserveAspect);
}

void RawImage::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("kind", "rawImage");
  Graphic::WriteSnapshot(w);
  w.Texture("texture", texture);
}

void Slider::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("kind", "slider");
  w.Field("value", value_);
  w.Field("minValue", minValue_);
  w.Field("maxValue", maxValue_);
}

void Button::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("kind", "button");
  w.Field("interactable", interactable);
}

}  // namespace engine
