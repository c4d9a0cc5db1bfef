// The comment bar: history and live polls, the viewer's own comments, the moving lines.
//
// Sections:
//   - Fields: lanes, IsBlank, Fields
//   - Start-up: Start
//   - Polls: HistoryPoll, LivePoll, ShowAnswer
//   - The viewer's comment: EndValue, Post
//   - Modes: BarrageOn, BarrageHalfButton, BarrageFullscreenButton
//   - Lines: SendMsg, Spawn
//   - Packed layout: Offer, LineWidth, LaneFor, LetWaitingIn
//   - Motion and pool: Update, Place, LineColour, ReturnToPool
//   - Tips: VrBarrageTips
//   - Handlers: Bind

#include <runtime/audience/Comment.h>

#include <runtime/audience/AudienceMessages.h>
#include <runtime/audience/CommentRecords.h>
#include <runtime/audience/DanMuText.h>
#include <runtime/audience/LaneRoom.h>
#include <runtime/audience/QueryValue.h>
#include <runtime/common/LocalTime.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/Present.h>
#include <runtime/common/RuntimeContext.h>
#include <runtime/common/Switch.h>
#include <runtime/common/Utf16.h>

#include <engine/core/Engine.h>
#include <engine/core/RectTransform.h>
#include <engine/core/Time.h>
#include <engine/net/WebRequest.h>
#include <engine/ui/InputField.h>
#include <engine/ui/Ui.h>

#include <algorithm>
#include <numeric>

namespace runtime {

namespace {

// ------------------------------------------------------------ fields

constexpr char kHistoryStart[] = "1900-11-08 14:23:14";
constexpr char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";
constexpr auto kLiveWindow = std::chrono::seconds(5);
constexpr int kMaxCommentUnits = 16;  // this many UTF-16 units or more are refused
constexpr int kMaxLivePages = 200;    // pages of one live window, at most
constexpr double kMergeSeconds = 5;   // equal comments this close show as one line
constexpr double kDropLogSeconds = 60;
constexpr char kCountRoom[] = " ×999";  // a packed line's room for the count it may gain
constexpr float kRunEnd = -600;         // local x where a line's run ends

struct Lane {
  int history, live, next;
};
constexpr Lane kHalfLanes[] = {{42, 40, 1}, {34, 32, 2}, {38, 36, 0}};
constexpr Lane kFullLanes[] = {{42, 40, 2}, {38, 36, 3}, {34, 32, 1}, {30, 28, 5}, {26, 24, 0}, {22, 20, 4}};

// Blank as the host platform's white-space test sees it: ASCII spaces and
// the Unicode separators that phone keyboards type.
bool IsBlank(const std::string& text) {
  for (const std::string& ch : SplitUtf8Chars(text)) {
    static const char* const kBlanks[] = {" ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085",
                                          "\u00A0", "\u1680", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
    bool blank = std::any_of(std::begin(kBlanks), std::end(kBlanks), [&](const char* b) { return ch == b; });
    // U+2000 to U+200A, the typographic spaces.
    if (!blank && ch.size() == 3 && ch[0] == '\xE2' && ch[1] == '\x80' && static_cast<unsigned char>(ch[2]) >= 0x80 &&
        static_cast<unsigned char>(ch[2]) <= 0x8A)
      blank = true;
    if (!blank) return false;
  }
  return true;
}

std::chrono::system_clock::time_point WholeSeconds(std::chrono::system_clock::time_point t) {
  return std::chrono::floor<std::chrono::seconds>(t);
}

}  // namespace

void Comment::Fields(engine::FieldVisitor& f) {
  f.Ref("inputField", inputField);
  f.Ref("barrageOn", barrageOn);
  f.Ref("barrageHalf", barrageHalf);
  f.Ref("barrageFullscreen", barrageFullscreen);
  f("textPrefab", textPrefab);
  f.Ref("canvas", canvas);
  f.Ref("objectPoolContent", objectPoolContent);
  f("objcetCount", objcetCount);
  f("moveSpeed", moveSpeed);
  f("timeSpeed", timeSpeed);
  f("hCount", hCount);
  f("tipsPrefab", tipTemplate);
  f.Ref("barrageTipsPosition", barrageTipsPosition);
}

// ------------------------------------------------------------ start-up

void Comment::Start() {
  screenHeight = static_cast<float>(engine().screenHeight());
  fixheight = hCount != 0 ? screenHeight / static_cast<float>(hCount) : 0;
  if (once_.Check(*this, static_cast<bool>(textPrefab), "textPrefab", "filling the line pool")) {
    for (int i = 0; i < objcetCount; ++i) {
      engine::GameObject* line =
          engine().Instantiate(textPrefab, objectPoolContent ? &objectPoolContent->transform() : nullptr);
      if (!line) break;
      objectPool.emplace_back(line);
      line->SetActive(false);
    }
  }

  if (once_.Check(*this, inputField != nullptr, "inputField", "taking the viewer's comments"))
    inputField->onEndEdit.AddListener([this](const std::string& text) { EndValue(text); }, this);
  RuntimeContext& ctx = Context(*this);
  tokenValue = ctx.prefs.GetString(kTokenKey);
  tokenLabel = ctx.prefs.GetString(kTokenLabel);
  studioId = ctx.prefs.GetString(kStudioId);
  userId = ctx.prefs.GetString(kUserId);
  comment = ctx.prefs.GetString(kComment);
  barrage = ctx.prefs.GetString(kBarrage);
  if (ParseSwitch(comment) == Switch::Off) {
    Log("没有评论功能");
    if (once_.Check(*this, inputField != nullptr, "inputField", "hiding the comment entry"))
      if (engine::Transform* entry = inputField->transform().parent()) entry->gameObject().SetActive(false);
  }
  const Switch barrageSwitch = ParseSwitch(barrage);
  if (barrageSwitch == Switch::Off) {
    Log("没有弹幕功能");
    if (once_.Check(*this, barrageHalf != nullptr, "barrageHalf", "hiding the barrage mode buttons"))
      if (engine::Transform* group = barrageHalf->transform().parent()) group->gameObject().SetActive(false);
    return;
  }
  if (barrageSwitch == Switch::On) {
    InvokeRepeating(&Comment::InvokeAcceptMsgGet, 1, 7);
    InvokeRepeating(&Comment::InvokeAcceptMsgGetNow, 0, 5);
  }
}

// ------------------------------------------------------------ polls

void Comment::InvokeAcceptMsgGet() {
  if (barrageCholse != 0) AcceptMsgGet();
}

void Comment::InvokeAcceptMsgGetNow() {
  if (barrageCholse != 0) AcceptMsgGetNow();
}

void Comment::AcceptMsgGet() { StartRoutine(HistoryPoll()); }
void Comment::AcceptMsgGetNow() { StartRoutine(LivePoll()); }

std::string Comment::CommonQuery() const {
  return "userId=" + EscapeQueryValue(userId) + "&userName=" + EscapeQueryValue(Context(*this).global.user_name) +
         "&studioId=" + EscapeQueryValue(studioId);
}

engine::Routine Comment::HistoryPoll() {
  if (!TokenHeaderUsable(tokenLabel, tokenValue, *this, "comment list request", once_)) co_return;
  isNow = false;
  const int old = page_i++;
  if (old == 0) nowTime = FormatLocalTime(Context(*this).Now(), kTimeFormat);
  // Paged by item offset: a page of the current size where one starts at the
  // offset, else pages of the common divisor of both.
  int size = quantity_i > 0 ? quantity_i : 1;
  if (historyOffset_ % size != 0) size = std::gcd(historyOffset_, size);
  const int pageNumber = historyOffset_ / size + 1;
  historyOffset_ += size;
  const std::string url = Context(*this).config.backendUrl + kCommentListPath + "?&" + CommonQuery() +
                          "&startTime=" + EscapeQueryValue(kHistoryStart) + "&endTime=" + EscapeQueryValue(nowTime) +
                          "&pageNumber=" + std::to_string(pageNumber) + "&pageSize=" + std::to_string(size);
  Log("页码：" + std::to_string(pageNumber));
  auto request = engine::WebRequest::Get(url);
  request.SetRequestHeader(tokenLabel, tokenValue);
  co_await request.Send(engine());
  if (request.failed()) {
    LogError(request.error());
    co_return;
  }
  ShowAnswer(request.text(), false, size);
}

engine::Routine Comment::LivePoll() {
  if (!TokenHeaderUsable(tokenLabel, tokenValue, *this, "comment list request", once_)) co_return;
  isNow = true;
  const auto now = WholeSeconds(Context(*this).Now());
  // Each window starts where the last one ended, so none leaves a gap, but
  // never further back than one window: a long pause is not replayed as live.
  auto start = now - kLiveWindow;
  if (liveEnd_ && *liveEnd_ > start && *liveEnd_ <= now) start = *liveEnd_;
  liveEnd_ = now;
  // A busy window holds more than a page: a full page means more may follow,
  // so the next page of the same window is asked until one comes back short.
  // The page size is that of the window's first page throughout.
  const int pageSize = quantity_i;
  const std::string startText = EscapeQueryValue(FormatLocalTime(start, kTimeFormat));
  const std::string endText = EscapeQueryValue(FormatLocalTime(now, kTimeFormat));
  std::vector<std::int64_t> windowIds;  // of the items this window's pages brought, sorted
  for (int pageNumber = 1;; ++pageNumber) {
    const std::string url = Context(*this).config.backendUrl + kCommentListPath +
                            "?pageNumber=" + std::to_string(pageNumber) + "&" + CommonQuery() +
                            "&startTime=" + startText + "&endTime=" + endText + "&pageSize=" + std::to_string(pageSize);
    auto request = engine::WebRequest::Get(url);
    request.SetRequestHeader(tokenLabel, tokenValue);
    co_await request.Send(engine());
    if (request.failed()) {
      LogError(request.error());
      co_return;
    }
    std::vector<std::int64_t> ids;
    const std::size_t taken = ShowAnswer(request.text(), true, pageSize, &ids);
    if (pageSize <= 0 || taken < static_cast<std::size_t>(pageSize)) co_return;
    // A backend that answers every page with the same full page would be
    // asked forever; one whose page holds nothing new to this window has
    // nothing more to give. Comments the last window showed do not count:
    // the second the two windows share can hold more than a page.
    const std::size_t before = windowIds.size();
    for (std::int64_t id : ids)  // in id order, as pages usually are, each lands at the end
      if (auto at = std::lower_bound(windowIds.begin(), windowIds.end(), id); at == windowIds.end() || *at != id)
        windowIds.insert(at, id);
    if (windowIds.size() == before && ids.size() == taken) co_return;
    if (pageNumber >= kMaxLivePages) {
      LogError("The live window from " + FormatLocalTime(start, kTimeFormat) + " still had more comments after " +
               std::to_string(kMaxLivePages) + " pages; the rest of it is not asked.");
      co_return;
    }
  }
}

std::size_t Comment::ShowAnswer(const std::string& text, bool live, int pageSize, std::vector<std::int64_t>* ids) {
  // A backend that sends more than the page asked for is not followed:
  // every item costs a line or a tip bubble in this frame.
  const std::size_t page = static_cast<std::size_t>(std::max(pageSize, 0));
  std::string why;
  auto answer = ParseContentA(text, &why, page);
  if (!answer) {
    LogError("The comment answer cannot be used: " + why + ".");
    return 0;
  }
  if (!answer->data || !answer->data->list) return 0;
  const std::size_t listed = answer->data->listed;
  if (listed > page)
    LogError("The comment answer holds " + std::to_string(listed) + " items for a page of " + std::to_string(page) +
             "; the " + std::to_string(listed - page) + " past the page are ignored.");
  const std::vector<Content_C>& list = *answer->data->list;
  bool answerLogged = false;
  for (const Content_C& item : list) {
    if (ids && item.id) ids->push_back(*item.id);
    const bool present = IsPresent(item.content);
    // An id already shown came through an overlapping window or a late answer.
    if (present && item.id && !shown_.Insert(*item.id)) continue;
    if (live) {
      if (!present) {
        Log("评论失败");
        VrBarrageTips("评论失败！");
        continue;
      }
      Log("评论成功");
      VrBarrageTips("评论成功！");
      Log("收到的评论内容" + *item.content);
    } else {
      if (!present) continue;
      // The whole answer, once, however many comments it brings.
      if (!answerLogged) Log("收到的评论内容" + AnswerForLog(text));
      answerLogged = true;
    }
    ++shownCount_;
    SendMsg(*item.content);
  }
  return list.size();
}

// ------------------------------------------------------------ the viewer's comment

void Comment::EndValue(std::string value) {
  if (!IsLoggedIn(userId)) {
    Log("用户未登录");
    VrBarrageTips("请先登录！");
    return;
  }
  if (value.empty() || IsBlank(value)) {
    Log("没有东西");
    VrBarrageTips("无效的评论！");
    return;
  }
  Log("最终内容" + value);
  if (inputField) inputField->SetText("");
  if (barrageCholse == 0) {
    VrBarrageTips("未开启弹幕模式");
    return;
  }
  if (Utf16Length(value) >= kMaxCommentUnits) {
    VrBarrageTips("内容过长无法发送");
    return;
  }
  SendMsgPost(std::move(value));
}

void Comment::SendMsgPost(const std::string& content) { StartRoutine(Post(content)); }

engine::Routine Comment::Post(std::string content) {
  if (!TokenHeaderUsable(tokenLabel, tokenValue, *this, "comment", once_)) co_return;
  auto request = engine::WebRequest::PostForm(Context(*this).config.backendUrl + kCommentSavePath,
                                              {{"userId", userId},
                                               {"userName", Context(*this).global.user_name},
                                               {"studioId", studioId},
                                               {"content", content},
                                               {"isFine", "0"}});
  request.SetRequestHeader(tokenLabel, tokenValue);
  co_await request.Send(engine());
  if (request.failed()) {
    LogError(request.error());
    co_return;
  }
  Log(AnswerForLog(request.text()));
}

// ------------------------------------------------------------ modes

void Comment::SetModeButtons(engine::GameObject* shown) {
  for (engine::GameObject* b : {barrageOn, barrageHalf, barrageFullscreen})
    if (b) b->SetActive(b == shown);
}

void Comment::BarrageOn() {
  quantity_i = 3;
  barrageCholse = 1;
  SetModeButtons(barrageHalf);
  VrBarrageTips("已开启半屏弹幕模式");
}

void Comment::BarrageHalfButton() {
  quantity_i = 6;
  barrageCholse = 2;
  SetModeButtons(barrageFullscreen);
  VrBarrageTips("已开启全屏弹幕模式");
}

void Comment::BarrageFullscreenButton() {
  DeleteAllMsgList();
  // Comments waiting for a lane go with the lines: the viewer switched them off.
  droppedTotal_ += static_cast<int>(waiting_.size());
  droppedUnlogged_ += static_cast<int>(waiting_.size());
  waiting_.clear();
  groups_.clear();
  barrageCholse = 0;
  SetModeButtons(barrageOn);
  VrBarrageTips("已关闭弹幕模式");
}

// ------------------------------------------------------------ lines

void Comment::SendMsg(const std::string& msg) {
  if (msg.empty()) return;
  // Placement exists for the two display modes only: a comment that arrives
  // while the barrage is off is dropped, not left unplaced off the pool.
  if (barrageCholse != 1 && barrageCholse != 2) return;
  if (!once_.Check(*this, canvas != nullptr, "canvas", "showing comments")) return;
  if (Packed()) {
    Offer(msg);
    return;
  }
  Spawn(msg, 0);
}

engine::GameObject* Comment::Spawn(const std::string& msg, float width) {
  engine::GameObject* line = GetObjectPool();
  if (!line) return nullptr;
  objectPool.erase(std::find_if(objectPool.begin(), objectPool.end(),
                                [line](const engine::Weak<engine::GameObject>& w) { return w.get() == line; }));
  line->SetActive(true);
  line->transform().SetParent(&canvas->transform(), true);
  msgTextList.emplace_back(line);
  Place(*line, barrageCholse == 2);
  if (auto* text = line->GetComponent<engine::Text>();
      once_.Check(*this, text != nullptr, "text element on its line template", "writing the line's text")) {
    text->SetText(msg);
    const float w = width > 0 ? width : static_cast<float>(Utf16Length(msg)) * static_cast<float>(text->fontSize);
    if (auto* rect = dynamic_cast<engine::RectTransform*>(&line->transform())) rect->SetSizeDelta({w, 50});
    text->color = GetColor();
  }
  if (auto* run = line->GetComponent<DanMuText>()) run->Begin(*this);
  return line;
}

// ------------------------------------------------------------ packed layout

bool Comment::Packed() const { return Context(*this).config.barrage.packed; }

void Comment::Offer(const std::string& msg) {
  std::string text = TrimmedComment(msg);
  if (text.empty()) text = msg;
  const double now = engine().time().time;
  auto it = groups_.find(text);
  if (it != groups_.end() && now - it->second.since <= kMergeSeconds) {
    Group& group = it->second;
    ++group.count;
    if (engine::GameObject* line = group.line.get(); line && line->activeSelf())
      if (auto* t = line->GetComponent<engine::Text>()) t->SetText(CountedComment(text, group.count));
    return;
  }
  groups_[text] = Group{1, now, {}};
  waiting_.push_back(Waiting{std::move(text), now});
  LetWaitingIn();
}

float Comment::LineWidth(const std::string& text) const {
  int fontSize = 0;
  for (const auto& w : objectPool)
    if (engine::GameObject* o = w.get())
      if (auto* t = o->GetComponent<engine::Text>()) {
        fontSize = t->fontSize;
        break;
      }
  if (fontSize == 0)
    for (const auto& w : msgTextList)
      if (engine::GameObject* o = w.get())
        if (auto* t = o->GetComponent<engine::Text>()) {
          fontSize = t->fontSize;
          break;
        }
  if (fontSize == 0) fontSize = 30;
  return static_cast<float>(Utf16Length(text + kCountRoom)) * static_cast<float>(fontSize);
}

int Comment::LaneFor(float width) const {
  const bool full = barrageCholse == 2;
  const int lanes = full ? 6 : 3;
  int index = IsContent;
  if (index < 0 || index >= lanes) index = 0;
  const engine::Vec3 centre = canvas->transform().localPosition();
  // Lines enter with their pivot at the right edge of the screen, in the canvas's space.
  const float entryX = 2 * centre.x - canvas->transform().position().x;
  const float speed = static_cast<float>(GetMoveSpeed());
  for (int tried = 0; tried < lanes; ++tried) {
    const Lane& lane = full ? kFullLanes[index] : kHalfLanes[index];
    const int unit = isNow ? lane.live : lane.history;
    auto last = laneLast_.find(unit);
    engine::GameObject* ahead = last != laneLast_.end() ? last->second.get() : nullptr;
    auto* rect = ahead && ahead->activeSelf() ? dynamic_cast<engine::RectTransform*>(&ahead->transform()) : nullptr;
    if (!rect) return index;
    const float pivot = rect->pivot().x;
    const float x = rect->localPosition().x;
    const LaneLine line{x - pivot * rect->sizeDelta().x, rect->sizeDelta().x, speed,
                        kRunEnd - pivot * rect->sizeDelta().x};
    if (FitsBehind(line, entryX - pivot * width, speed)) return index;
    index = lane.next;
  }
  return -1;
}

void Comment::LetWaitingIn() {
  if (barrageCholse != 1 && barrageCholse != 2) return;
  const BarrageConfig& config = Context(*this).config.barrage;
  const double now = engine().time().time;
  while (!waiting_.empty()) {
    Waiting& head = waiting_.front();
    if (now - head.arrived > config.maxWaitSeconds) {
      ++droppedTotal_;
      ++droppedUnlogged_;
      groups_.erase(head.text);
      waiting_.pop_front();
      continue;
    }
    if (config.maxLines > 0 && static_cast<int>(msgTextList.size()) >= config.maxLines) return;
    const float width = LineWidth(head.text);
    const int lane = LaneFor(width);
    if (lane < 0) return;
    IsContent = lane;
    auto group = groups_.find(head.text);
    const int count = group != groups_.end() ? group->second.count : 1;
    engine::GameObject* line = Spawn(CountedComment(head.text, count), width);
    if (!line) return;
    const Lane& placed = barrageCholse == 2 ? kFullLanes[lane] : kHalfLanes[lane];
    laneLast_[isNow ? placed.live : placed.history] = line;
    if (group != groups_.end()) group->second.line = line;
    waiting_.pop_front();
  }
}

// ------------------------------------------------------------ motion and pool

void Comment::Update() {
  if (!Packed()) return;
  LetWaitingIn();
  const double now = engine().time().time;
  // Groups past their merge time are forgotten, so the map stays small.
  if (groups_.size() > waiting_.size() + msgTextList.size() + 64)
    std::erase_if(groups_, [&](const auto& g) { return now - g.second.since > kMergeSeconds; });
  if (now - dropLoggedAt_ >= kDropLogSeconds) {
    if (droppedUnlogged_ > 0)
      LogError(std::to_string(droppedUnlogged_) + " comments waited longer than " +
               std::to_string(static_cast<int>(Context(*this).config.barrage.maxWaitSeconds)) +
               " s for a free lane in the last minute and were dropped.");
    droppedUnlogged_ = 0;
    dropLoggedAt_ = now;
  }
}

engine::GameObject* Comment::GetObjectPool() {
  // A line destroyed by someone else is gone from the pool for good.
  std::erase_if(objectPool, [](const engine::Weak<engine::GameObject>& w) { return !w; });
  if (!objectPool.empty()) return objectPool.front().get();
  if (!once_.Check(*this, static_cast<bool>(textPrefab), "textPrefab", "making barrage lines")) return nullptr;
  engine::GameObject* line = engine().Instantiate(textPrefab, nullptr);
  if (line) objectPool.emplace_back(line);
  return line;
}

void Comment::Barragehalf() {
  if (!msgTextList.empty() && msgTextList.back()) Place(*msgTextList.back().get(), false);
}

void Comment::BarrageFullScreen() {
  if (!msgTextList.empty() && msgTextList.back()) Place(*msgTextList.back().get(), true);
}

void Comment::Place(engine::GameObject& line, bool fullScreen) {
  // The half-screen table covers lanes 0 to 2; an index left over from full
  // screen starts again at lane 0 rather than placing nothing.
  int index = IsContent;
  if (index < 0 || index >= (fullScreen ? 6 : 3)) index = 0;
  const Lane& lane = fullScreen ? kFullLanes[index] : kHalfLanes[index];
  IsContent = lane.next;
  const engine::Vec3 centre = canvas ? canvas->transform().localPosition() : engine::Vec3(0);
  const float k = static_cast<float>(isNow ? lane.live : lane.history);
  line.transform().SetPosition({2 * centre.x, fixheight * k - centre.y, 0});
}

engine::Color Comment::GetColor() { return LineColour(engine().random().Range(0, 100)); }

engine::Color Comment::LineColour(int r) {
  if (r >= 76) return {1, 0, 0, 1};
  if (r >= 51) return {0, 1, 0, 1};
  if (r >= 26) return {1, 0.9216f, 0.0157f, 1};
  return {1, 1, 1, 1};
}

void Comment::ReturnToPool(engine::GameObject& line) {
  objectPool.emplace_back(&line);
  line.transform().SetParent(objectPoolContent ? &objectPoolContent->transform() : nullptr, true);
  line.SetActive(false);
}

void Comment::RemoveMsgTextList(engine::GameObject* line) {
  if (!line) return;
  auto it = std::find_if(msgTextList.begin(), msgTextList.end(),
                         [line](const engine::Weak<engine::GameObject>& w) { return w.get() == line; });
  if (it == msgTextList.end()) return;
  msgTextList.erase(it);
  ReturnToPool(*line);
}

void Comment::DeleteAllMsgList() {
  for (auto& w : msgTextList)
    if (engine::GameObject* line = w.get()) ReturnToPool(*line);
  msgTextList.clear();
}

// ------------------------------------------------------------ tips

void Comment::VrBarrageTips(const std::string& msg) {
  if (!once_.Check(*this, static_cast<bool>(tipTemplate), "tipsPrefab", "showing tip bubbles")) return;
  if (!once_.Check(*this, barrageTipsPosition != nullptr, "barrageTipsPosition", "showing tip bubbles")) return;
  if (tipTemplate.prefab() != hiddenTipsFrom_.prefab()) {  // bubbles of another template are not shown again
    for (const auto& hidden : tipsHidden_)
      if (engine::GameObject* old = hidden.get()) engine().Destroy(old);
    tipsHidden_.clear();
    hiddenTipsFrom_ = tipTemplate;
    plainTip_.reset();
  }
  engine::GameObject* tip = ReuseTip();
  if (!tip)
    tip = engine().Instantiate(tipTemplate, &barrageTipsPosition->transform(),
                               barrageTipsPosition->transform().position());
  if (!tip) return;
  engine::Text* text = tip->transform().childCount() > 0
                           ? tip->transform().GetChild(0)->gameObject().GetComponent<engine::Text>()
                           : nullptr;
  if (once_.Check(*this, text != nullptr, "text element as the first child of tipsPrefab", "writing tip texts"))
    text->SetText(msg);
  lastTip = tip;
  if (!plainTip_) plainTip_ = PlainTip(*tip);
  if (!*plainTip_) {
    engine().Destroy(tip, 1.0);
    return;
  }
  tipsShown_.push_back(ShownTip{tip, engine().time().time + 1.0});
  Invoke(&Comment::HideDueTips, 1.0f);
}

// A hidden bubble shows as a new one would: the last under the anchor, at its place.
engine::GameObject* Comment::ReuseTip() {
  while (!tipsHidden_.empty()) {
    engine::GameObject* tip = tipsHidden_.back().get();
    tipsHidden_.pop_back();
    if (!tip || tip->IsDestroyed() || tip->activeSelf() ||
        tip->transform().parent() != &barrageTipsPosition->transform())
      continue;
    tip->transform().SetSiblingIndex(barrageTipsPosition->transform().childCount() - 1);
    tip->transform().SetPosition(barrageTipsPosition->transform().position());
    tip->SetActive(true);
    return tip;
  }
  return nullptr;
}

// Pictures and texts hold no state of their own past what the template and
// the tip's text set; any other component (a script that starts once) would
// not start again in a reused bubble.
bool Comment::PlainTip(engine::GameObject& tip) const {
  for (const auto& c : tip.components())
    if (!dynamic_cast<engine::Image*>(c.get()) && !dynamic_cast<engine::Text*>(c.get())) return false;
  for (engine::Transform* child : tip.transform().children())
    if (!PlainTip(child->gameObject())) return false;
  return true;
}

void Comment::HideDueTips() {
  const double now = engine().time().time;
  while (!tipsShown_.empty() && now + engine::kTimeEpsilon >= tipsShown_.front().until) {
    engine::GameObject* tip = tipsShown_.front().tip.get();
    tipsShown_.pop_front();
    if (!tip || tip->IsDestroyed()) continue;
    tip->SetActive(false);
    tipsHidden_.emplace_back(tip);
  }
}

// Bubbles on screen still go when their second is over; hidden ones go now.
void Comment::OnDestroy() {
  const double now = engine().time().time;
  for (const ShownTip& shown : tipsShown_)
    if (engine::GameObject* tip = shown.tip.get()) engine().Destroy(tip, std::max(0.0, shown.until - now));
  for (const auto& hidden : tipsHidden_)
    if (engine::GameObject* tip = hidden.get()) engine().Destroy(tip);
  tipsShown_.clear();
  tipsHidden_.clear();
}

// ------------------------------------------------------------ handlers

void Comment::Bind(engine::Handlers<Comment>& h) {
  h.Add("InvokeAcceptMsgGet", &Comment::InvokeAcceptMsgGet);
  h.Add("InvokeAcceptMsgGetNow", &Comment::InvokeAcceptMsgGetNow);
  h.Add("AcceptMsgGet", &Comment::AcceptMsgGet);
  h.Add("AcceptMsgGetNow", &Comment::AcceptMsgGetNow);
  h.Add("EndValue", &Comment::EndValue);
  h.Add("SendMsgPost", &Comment::SendMsgPost);
  h.Add("BarrageOn", &Comment::BarrageOn);
  h.Add("BarrageHalfButton", &Comment::BarrageHalfButton);
  h.Add("BarrageFullscreenButton", &Comment::BarrageFullscreenButton);
  h.Add("SendMsg", &Comment::SendMsg);
  h.Add("Barragehalf", &Comment::Barragehalf);
  h.Add("BarrageFullScreen", &Comment::BarrageFullScreen);
  h.Add("DeleteAllMsgList", &Comment::DeleteAllMsgList);
  h.Add(kVrBarrageTips, &Comment::VrBarrageTips);
  h.Add("HideDueTips", &Comment::HideDueTips);
}

}  // namespace runtime
