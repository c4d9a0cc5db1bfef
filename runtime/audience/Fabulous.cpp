/*
 * Shows whether the viewer has liked the studio and sends their likes and take-backs to the
 * backend. Start reads the token and user id that the later requests use, then asks for the stored
 * state if the feature is on. A press changes the display at once and puts its request in a queue,
 * which a single routine empties in order. The flag a press sets also keeps a late answer to the
 * first question from overwriting what the viewer chose.
 */
#include <runtime/audience/Fabulous.h>

#include <runtime/audience/AudienceMessages.h>
#include <runtime/audience/FabulousRecords.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/Present.h>
#include <runtime/common/RuntimeContext.h>
#include <runtime/common/SceneNames.h>
#include <runtime/common/Switch.h>

#include <engine/core/Engine.h>
#include <engine/net/WebRequest.h>
#include <platform/json/Json.h>

namespace runtime {

namespace {
// An answer for the log: answers may carry a token of their own.
std::string MaskedAnswer(const std::string& text) {
  return AnswerForLog(platform::json::MaskSecrets(text, {"tokenValue", "tokenLabel"}));
}
}  // namespace

void Fabulous::Start() {
  RuntimeContext& ctx = Context(*this);
  tokenValue = ctx.prefs.GetString(kTokenKey);
  tokenLabel = ctx.prefs.GetString(kTokenLabel);
  fabulous = ctx.prefs.GetString(kFabulous);
  userId = ctx.prefs.GetString(kUserId);
  const Switch enabled = ParseSwitch(fabulous);
  // Only an explicit Off hides the object. A setting that reads as neither On nor Off leaves it
  // active, but the backend is not asked.
  if (enabled == Switch::Off) {
    Log("没有点赞功能");
    gameObject().SetActive(false);
    return;
  }
  if (enabled == Switch::On) IsTrueAppearPost();
}

void Fabulous::ShowLiked(bool liked) {
  if (once_.Check(*this, FabDisplay != nullptr, "FabDisplay", "showing the like state")) FabDisplay->SetActive(!liked);
  if (once_.Check(*this, FabAppear != nullptr, "FabAppear", "showing the like state")) FabAppear->SetActive(liked);
}

void Fabulous::IsTrueAppearPost() { StartRoutine(Query()); }

engine::Routine Fabulous::Query() {
  if (!TokenHeaderUsable(tokenLabel, tokenValue, *this, "like-state query", once_)) co_return;
  RuntimeContext& ctx = Context(*this);
  auto request = engine::WebRequest::PostForm(
      ctx.config.backendUrl + kFabulousStatePath,
      {{"userId", userId}, {"userName", ctx.global.user_name}, {"studioId", ctx.prefs.GetString(kStudioId)}});
  request.SetRequestHeader(tokenLabel, tokenValue);
  co_await request.Send(engine());
  if (request.failed()) {
    Log("查询是否点赞失败：" + request.error());
    co_return;
  }
  Log("查询点赞" + MaskedAnswer(request.text()));
  std::string why;
  auto answer = ParseFabulosA(request.text(), &why);
  if (!answer) {
    Log("查询是否点赞失败：" + why);
    co_return;
  }
  // Tested after the wait, because a press can come while the request is under way. If the viewer
  // likes during the wait and the answer still says 0, showing it would undo the like on screen.
  if (pressed_) {
    Log("The like state from the backend is not shown: the viewer pressed like or take-back since it was asked.");
    co_return;
  }
  // An answer without a count is taken as 0 and so shows as not liked.
  const std::int64_t count = answer->count.value_or(0);
  if (count >= 1) {
    ShowLiked(true);
    Log("你已经点赞次演播厅" + std::to_string(count));
    co_return;
  }
  ShowLiked(false);
  Log("你还没有点赞此演播厅" + std::to_string(count));
}

void Fabulous::FabulousAppearButton() {
  if (!IsLoggedIn(userId)) {
    Log("用户未登录");
    engine().SendMessage(kBarrageManageObject, kVrBarrageTips, std::string("请先登录"));
    return;
  }
  Log("点赞");
  // Set before anything is sent, so a state query still waiting drops its answer.
  pressed_ = true;
  ShowLiked(true);
  AppearPost();
}

void Fabulous::FabulousDisplayButton() {
  if (!IsLoggedIn(userId)) {
    Log("用户未登录");
    engine().SendMessage(kBarrageManageObject, kVrBarrageTips, std::string("请先登录"));
    return;
  }
  Log("取消点赞");
  pressed_ = true;
  ShowLiked(false);
  DisplayPost();
}

void Fabulous::AppearPost() { Enqueue(true); }
void Fabulous::DisplayPost() { Enqueue(false); }

void Fabulous::Enqueue(bool like) {
  queued_.push_back(like);
  // While a routine is sending, the new entry is enough: its loop finds it after the current
  // request. Starting a second one could let a take-back overtake the like before it.
  if (!sending_) StartRoutine(SendQueued());
}

engine::Routine Fabulous::SendQueued() {
  sending_ = true;
  // Clears the flag however the routine ends. Left set, it would make Enqueue store later presses
  // without sending them.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{sending_};
  while (!queued_.empty()) {
    const bool like = queued_.front();
    queued_.pop_front();
    // Drops this press alone and goes on with the next.
    if (!TokenHeaderUsable(tokenLabel, tokenValue, *this, like ? "like" : "take-back", once_)) continue;
    RuntimeContext& ctx = Context(*this);
    auto request =
        engine::WebRequest::PostForm(ctx.config.backendUrl + (like ? kFabulousSavePath : kFabulousCancelPath),
                                     {{"userId", userId},
                                      {"userName", ctx.global.user_name},
                                      {"studioId", ctx.prefs.GetString(kStudioId)},
                                      {"content", like ? "已点赞" : "未点赞"}});
    request.SetRequestHeader(tokenLabel, tokenValue);
    co_await request.Send(engine());
    // A failed request is logged and not queued again.
    if (request.failed())
      LogError(request.error());
    else
      Log(MaskedAnswer(request.text()));
  }
}

void Fabulous::Bind(engine::Handlers<Fabulous>& h) {
  h.Add(kFabulousAppearButton, &Fabulous::FabulousAppearButton);
  h.Add("FabulousDisplayButton", &Fabulous::FabulousDisplayButton);
  h.Add("IsTrueAppearPost", &Fabulous::IsTrueAppearPost);
  h.Add("AppearPost", &Fabulous::AppearPost);
  h.Add("DisplayPost", &Fabulous::DisplayPost);
}

}  // namespace runtime
