#include <runtime/widgets/RotationChartScript.h>

#include <runtime/common/EventWord.h>
#include <runtime/common/Messages.h>
#include <runtime/common/Utf16.h>
#include <runtime/widgets/CommaList.h>
#include <runtime/widgets/PictureFetch.h>

#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace runtime {

namespace {

// Equal within 1e-5 (squared 1e-10), relative to the size of the
// coordinates: UI positions are screen pixels, and a position written and
// read back through the rectangle's anchoring differs in the last float bits.
bool AtPoint(const engine::Vec3& a, const engine::Vec3& b) {
  const engine::Vec3 d = a - b;
  const double scale = std::max(1.0, static_cast<double>(std::max(glm::dot(a, a), glm::dot(b, b))));
  return static_cast<double>(glm::dot(d, d)) < 1e-10 * scale;
}

}  // namespace

void RotationChartScript::Bind(engine::Handlers<RotationChartScript>& h) {
  h.Add(kRoationImage, &RotationChartScript::RoationImage);
  h.Add(kRotationEventType, &RotationChartScript::RotationEventType);
  h.Add("PlayRotation", &RotationChartScript::PlayRotation);
  h.Add("OutRotation", &RotationChartScript::OutRotation);
  h.Add("MoveImg", &RotationChartScript::MoveImg);
  h.Add("RotationTime", &RotationChartScript::RotationTime);
}

void RotationChartScript::Awake() {
  if (auto* rt = dynamic_cast<engine::RectTransform*>(&transform())) {
    image1_width = rt->rect().width;
    image1_higth = rt->rect().height;
  }
}

void RotationChartScript::Start() {
  m_queue.clear();
  const engine::Transform* parent = transform().parent();
  const engine::Vec3 parentPosition = parent ? parent->position() : engine::Vec3{};
  imgMoveStaet = parentPosition + engine::Vec3(image1_width * 0.0069f, 0, 0);
  // The end point adds the height itself, unscaled: that is where shown images go.
  imgMoveEnd = transform().position() + engine::Vec3(image1_higth, 0, 0);
}

void RotationChartScript::RoationImage(const std::string& list) {
  std::vector<std::string> pieces = SplitAtCommas(list);
  Log("分割后" + std::to_string(pieces.size()));
  Log("轮播图地址" + std::to_string(Utf16Length(list)));
  // A new list replaces the old one: its elements, their places in the
  // queue and their pending moves go, and so does its download routine, so
  // that the new pictures land in the new elements.
  RemoveListElements();
  Image_imag = pieces;
  Image_imag_true.reset();
  // The queue lost the old elements; the next tick queues the new ones.
  isStartImplement = true;

  engine::GameObject* carousel = engine().Find(kCarouselPath);
  engine::Transform* parent = carousel ? &carousel->transform() : &transform();
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    engine::GameObject* o = engine().CreateObject("Image" + std::to_string(k), nullptr, true);
    o->transform().SetParent(parent, true);
    o->AddComponent<engine::Image>();
    listObjects_.emplace_back(o);
  }
  imageRoutine_ = StartRoutine(ImageRoutine(std::move(pieces)));
}

void RotationChartScript::RemoveListElements() {
  if (imageRoutine_) StopRoutine(imageRoutine_);
  if (fetch_) StopRoutine(fetch_);
  imageRoutine_ = fetch_ = 0;
  for (engine::Tween& move : moves_) move.Kill();
  moves_.clear();
  std::vector<engine::GameObject*> gone;
  for (auto& weak : listObjects_)
    if (engine::GameObject* o = weak.get()) gone.push_back(o);
  listObjects_.clear();
  auto removed = [&](const engine::Weak<engine::Image>& image) {
    engine::Image* i = image.get();
    return !i || std::find(gone.begin(), gone.end(), &i->gameObject()) != gone.end();
  };
  m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), removed), m_queue.end());
  m_img.erase(std::remove_if(m_img.begin(), m_img.end(), removed), m_img.end());
  // Destroyed objects are freed only once the frame's component code has
  // returned; their pictures go back to the budget now, so that the new
  // list's first answer, however soon it comes, finds room.
  for (engine::GameObject* o : gone) {
    if (auto* image = o->GetComponent<engine::Image>()) image->sprite.reset();
    engine().DestroyImmediate(o);
  }
}

void RotationChartScript::RefreshElements() {
  m_img.clear();
  for (engine::Image* image : gameObject().GetComponentsInChildren<engine::Image>())
    if (image->gameObject().activeInHierarchy()) m_img.emplace_back(image);
}

engine::Routine RotationChartScript::ImageRoutine(std::vector<std::string> pieces) {
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    RefreshElements();
    auto over = std::make_shared<bool>(false);
    fetch_ = StartRoutine(FetchPicture(
        engine(), pieces[k],
        [this, k](std::shared_ptr<engine::Sprite> sprite) {
          // More pictures than active elements: the extra ones have nowhere to go.
          engine::Image* image = k < m_img.size() ? m_img[k].get() : nullptr;
          if (!image) return;
          image->sprite = std::move(sprite);
          if (auto* rt = image->rectTransform()) {
            // New anchors keep the anchored position and so would move the
            // element: a picture that lands after its element was queued
            // would leave the start point and show where no turn put it.
            const engine::Vec3 at = rt->position();
            rt->SetAnchorMin({0, 1});
            rt->SetAnchorMax({0, 1});
            rt->SetPivot({0, 1});
            rt->SetSizeWithCurrentAnchors(true, image1_width);
            rt->SetSizeWithCurrentAnchors(false, image1_higth);
            rt->SetPosition(at);
          }
          image->transform().SetLocalScale({1, 1, 1});
          const engine::Transform* parent = transform().parent();
          const float y = parent ? parent->eulerAngles().y : 0.0f;
          image->transform().SetEulerAngles({0, y, 0});
        },
        [over] { *over = true; }));
    // Built outside the co_await: GCC 12 destroys a lambda temporary of a
    // co_await expression twice, which frees `over` early.
    engine::WaitAwaiter fetched = engine::WaitUntil([over] { return *over; });
    co_await fetched;
    fetch_ = 0;
  }
  Image_imag_true = Image_imag;
  imageRoutine_ = 0;
}

bool RotationChartScript::Queued(const engine::Image* image) const {
  return std::any_of(m_queue.begin(), m_queue.end(), [&](const auto& q) { return q.get() == image; });
}

void RotationChartScript::MoveImg() {
  if (isStartImplement) {
    if (!Image_imag) {
      // Logged once; the fill stays pending, so a list that comes later is
      // queued at the next tick instead of never coming forward.
      if (!emptyLogged_) Log("轮播图地址检测不到为空");
      emptyLogged_ = true;
      return;
    }
    for (auto& weak : m_img) {
      engine::Image* image = weak.get();
      if (!image) continue;
      if (Queued(image)) break;
      image->transform().SetPosition(imgMoveStaet);
      m_queue.emplace_back(image);
    }
    isStartImplement = false;
    return;
  }
  while (!m_queue.empty() && !m_queue.front().get()) m_queue.pop_front();
  if (m_queue.empty()) return;
  engine::Image* image = m_queue.front().get();
  m_queue.pop_front();
  engine::Transform& t = image->transform();
  moves_.erase(std::remove_if(moves_.begin(), moves_.end(), [](const engine::Tween& m) { return !m.IsActive(); }),
               moves_.end());
  moves_.push_back(engine::MoveTo(t, transform().position(), 0));
  moves_.push_back(engine::MoveTo(t, imgMoveEnd, 0).SetDelay(kShownSeconds));
  if (!Queued(image)) {
    t.SetPosition(imgMoveStaet);
    m_queue.emplace_back(image);
  }
}

void RotationChartScript::Update() {
  if (!Image_imag_true) return;
  for (auto& weak : m_img) {
    engine::Image* image = weak.get();
    if (!image) continue;
    const engine::Vec3 p = image->transform().position();
    image->gameObject().SetActive(!(AtPoint(p, imgMoveStaet) || AtPoint(p, imgMoveEnd)));
  }
}

void RotationChartScript::RotationEventType(const std::string& word) {
  switch (ParseEventWord(word)) {
    case EventWord::Play:
      gameObject().SetActive(true);
      Invoke(&RotationChartScript::PlayRotation, kEventDelay);
      break;
    case EventWord::Stop:
      Invoke(&RotationChartScript::OutRotation, kEventDelay);
      gameObject().SetActive(false);
      break;
    default: break;
  }
}

void RotationChartScript::PlayRotation() {
  gameObject().SetActive(true);
  // One series at a time: a second "play" would otherwise add a second one.
  CancelInvoke(&RotationChartScript::MoveImg);
  InvokeRepeating(&RotationChartScript::MoveImg, 0, kTickSeconds);
}

void RotationChartScript::OutRotation() {
  CancelInvoke();
  gameObject().SetActive(false);
  Log("轮播图展示完毕");
}

void RotationChartScript::RotationTime(float seconds) { RotationChartTime = seconds; }

}  // namespace runtime
