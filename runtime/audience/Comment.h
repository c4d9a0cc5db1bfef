#pragma once
// The comment controller on "BarrageManage": it polls the backend for the
// studio's comments on two timers (the history up to the first poll, and the
// last seconds live), posts the viewer's own comment, and shows every comment
// as a barrage line crossing the screen in one of a few fixed lanes. Lines
// are pooled; notices appear as tip bubbles for one second.

#include <runtime/audience/BackendCall.h>
#include <runtime/audience/RecentIds.h>

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/core/SceneFormat.h>
#include <engine/core/Weak.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
class InputField;
}

namespace runtime {

class Comment : public engine::Component {
  VSTUDIO_COMPONENT(Comment)
 public:
  static void Bind(engine::Handlers<Comment>& h);
  void Fields(engine::FieldVisitor& f) override;
  void Start() override;
  void Update() override;  // the packed layout lets waiting comments in
  void OnDestroy() override;

  // Timer targets and polls.
  void InvokeAcceptMsgGet();
  void InvokeAcceptMsgGetNow();
  void AcceptMsgGet();     // the history poll
  void AcceptMsgGetNow();  // the live poll
  // The input field's end of edit: checks the text, then posts it.
  // By value: the field passes its own text, which clearing the field empties.
  void EndValue(std::string value);
  void SendMsgPost(const std::string& content);

  // Barrage modes, bound to the three mode buttons.
  void BarrageOn();
  void BarrageHalfButton();
  void BarrageFullscreenButton();

  void SendMsg(const std::string& msg);  // one comment onto the barrage
  engine::GameObject* GetObjectPool();
  void Barragehalf();
  void BarrageFullScreen();
  engine::Color GetColor();  // LineColour of a whole number drawn from 0 to 99
  static engine::Color LineColour(int r);
  int GetMoveSpeed() const { return moveSpeed * timeSpeed; }
  void RemoveMsgTextList(engine::GameObject* line);
  void DeleteAllMsgList();
  void VrBarrageTips(const std::string& msg);
  void HideDueTips();  // those whose second is over

  // Scene settings.
  engine::InputField* inputField = nullptr;
  engine::GameObject* barrageOn = nullptr;
  engine::GameObject* barrageHalf = nullptr;
  engine::GameObject* barrageFullscreen = nullptr;
  engine::Template textPrefab;
  engine::GameObject* canvas = nullptr;
  engine::GameObject* objectPoolContent = nullptr;
  int objcetCount = 0;
  int moveSpeed = 0;
  int timeSpeed = 1;
  int hCount = 30;
  engine::Template tipTemplate;  // key "tipsPrefab"; its first child is a text element
  engine::GameObject* barrageTipsPosition = nullptr;

  // State.
  std::string tokenValue, tokenLabel, studioId, userId, comment, barrage;
  int page_i = 0;
  int quantity_i = 3;
  std::string nowTime;
  bool isNow = false;
  int barrageCholse = 1;
  float screenHeight = 0;
  float fixheight = 0;
  int IsContent = 0;
  std::vector<engine::Weak<engine::GameObject>> objectPool;
  std::vector<engine::Weak<engine::GameObject>> msgTextList;
  engine::Weak<engine::GameObject> lastTip;  // the most recent tip bubble

  // Items of history requested so far: a page size that changes between
  // polls must neither skip nor repeat a page.
  int historyOffset() const { return historyOffset_; }
  // Packed layout: comments waiting for a lane, and those dropped so far.
  std::size_t waitingCount() const { return waiting_.size(); }
  int droppedCount() const { return droppedTotal_; }

 private:
  engine::Routine HistoryPoll();
  engine::Routine LivePoll();
  engine::Routine Post(std::string content);
  // Shows the comments of an answer not shown before, no more than the
  // `pageSize` its request asked for; `live` adds the live poll's notices.
  // Gives the number of items taken from the page (all of it when it holds
  // no more than asked), so a full page can be told from the last one, and
  // the ids of those items through `ids`.
  std::size_t ShowAnswer(const std::string& text, bool live, int pageSize, std::vector<std::int64_t>* ids = nullptr);
  void Place(engine::GameObject& line, bool fullScreen);
  // The parts of SendMsg after the mode checks; `width` overrides the
  // rectangle's width when positive.
  engine::GameObject* Spawn(const std::string& msg, float width);
  bool Packed() const;
  void Offer(const std::string& msg);  // packed: merge, or queue for a lane
  void LetWaitingIn();
  int LaneFor(float width) const;  // packed: a lane index with room, or -1
  float LineWidth(const std::string& text) const;
  void ReturnToPool(engine::GameObject& line);
  void SetModeButtons(engine::GameObject* shown);
  std::string CommonQuery() const;

  engine::GameObject* ReuseTip();
  bool PlainTip(engine::GameObject& tip) const;

  // Tip bubbles made only of pictures and texts are hidden when their second
  // is over and shown again for a later tip, rather than built and destroyed
  // for each: a busy room shows one a comment.
  struct ShownTip {
    engine::Weak<engine::GameObject> tip;
    double until = 0;
  };
  std::deque<ShownTip> tipsShown_;
  std::vector<engine::Weak<engine::GameObject>> tipsHidden_;
  engine::Template hiddenTipsFrom_;  // the template of those
  std::optional<bool> plainTip_;     // whether its bubbles may be shown again

  RecentIds shown_;
  std::size_t shownCount_ = 0;  // comments sent to the barrage so far

  // Packed layout. Equal comments of the last seconds share one group: the
  // waiting entry or the line that shows them with their count.
  struct Group {
    int count = 1;
    double since = 0;  // arrival of the first of them
    engine::Weak<engine::GameObject> line;
  };
  struct Waiting {
    std::string text;  // trimmed
    double arrived = 0;
  };
  std::deque<Waiting> waiting_;
  std::unordered_map<std::string, Group> groups_;
  std::map<int, engine::Weak<engine::GameObject>> laneLast_;  // lane height unit -> last line entered
  int droppedTotal_ = 0;
  int droppedUnlogged_ = 0;
  double dropLoggedAt_ = 0;
  int historyOffset_ = 0;
  std::optional<std::chrono::system_clock::time_point> liveEnd_;  // end of the last live window
  OnceErrors once_;
};

}  // namespace runtime
