#pragma once
// The likes controller on "FabulousButton": it asks once whether the viewer
// already liked the studio and shows that state, then follows the viewer's
// like and take-back presses, each sent to the backend.

#include <runtime/audience/BackendCall.h>

#include <engine/core/Component.h>
#include <engine/core/Fields.h>

#include <deque>
#include <string>

namespace runtime {

class Fabulous : public engine::Component {
  VSTUDIO_COMPONENT(Fabulous)
 public:
  static void Bind(engine::Handlers<Fabulous>& h);
  void Fields(engine::FieldVisitor& f) override {
    f.Ref("FabAppear", FabAppear);
    f.Ref("FabDisplay", FabDisplay);
  }
  void Start() override;

  void FabulousAppearButton();   // like
  void FabulousDisplayButton();  // take back
  void IsTrueAppearPost();       // the like-state query
  void AppearPost();             // queues the like call
  void DisplayPost();            // queues the take-back call

  engine::GameObject* FabAppear = nullptr;   // shown while liked
  engine::GameObject* FabDisplay = nullptr;  // shown while not liked
  std::string tokenValue, tokenLabel, userId, fabulous;

  bool sending() const { return sending_; }

 private:
  engine::Routine Query();
  // Like and take-back calls reach the backend one at a time, in press order.
  engine::Routine SendQueued();
  void Enqueue(bool like);
  void ShowLiked(bool liked);

  std::deque<bool> queued_;  // true: like, false: take back
  bool sending_ = false;
  // The viewer's press wins over a like-state answer still on its way.
  bool pressed_ = false;
  OnceErrors once_;
};

}  // namespace runtime
