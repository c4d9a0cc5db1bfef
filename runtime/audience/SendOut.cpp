/*
 * Passes share requests to the host and hides the buttons of channels that are switched off. Start
 * keeps a pointer to the host and applies the three switches once; a press later reaches
 * UnitySend, which turns its number into a target name for the host call.
 */
#include <runtime/audience/SendOut.h>

#include <runtime/bridge/HostMethods.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/RuntimeContext.h>
#include <runtime/common/Switch.h>

namespace runtime {

void SendOut::Start() {
  RuntimeContext& ctx = Context(*this);
  jo = &ctx.host;
  struct Channel {
    const char* key;
    engine::GameObject* button;
    const char* name;
    const char* off;
    const char* on;
  };
  const Channel channels[] = {
      {kWechat, WX, "WX", "没有分享微信的平台", "微信分享正常"},
      {kQQ, QQ, "QQ", "没有分享QQ的平台", "QQ分享正常"},
      {kPYQ, PYQ, "PYQ", "没有分享朋友圈的平台", "朋友圈分享正常"},
  };
  int off = 0;
  for (const Channel& c : channels) {
    // A switch that is neither Off nor On leaves its button as the scene has it and logs nothing.
    const Switch value = ReadSwitch(ctx.prefs, c.key);
    if (value == Switch::Off) {
      // Counted before the button is looked at, so a channel without a button in the scene still
      // counts towards hiding the whole panel.
      ++off;
      Log(c.off);
      if (c.button)
        c.button->SetActive(false);
      else
        LogError(std::string("SendOut on '") + gameObject().name() + "' has no " + c.name +
                 " button in the scene, so it hides nothing for it.");
    } else if (value == Switch::On) {
      Log(c.on);
    }
  }
  // Equal to the number of rows in channels; the two have to change together.
  if (off == 3) {
    Log("没有分享功能");
    gameObject().SetActive(false);
  }
}

void SendOut::UnitySend(int send) {
  const char* target = send == 1 ? kShareWechat : send == 2 ? kShareQQ : send == 3 ? kSharePYQ : nullptr;
  if (!target) return;
  // Covers a press that arrives before Start has set jo.
  if (!jo) jo = &Context(*this).host;
  jo->Call(kUnity_Android_Share, {target});
}

void SendOut::Bind(engine::Handlers<SendOut>& h) {
  h.Add("UnityWX", &SendOut::UnityWX);
  h.Add("UnityQQ", &SendOut::UnityQQ);
  h.Add("UnityPYQ", &SendOut::UnityPYQ);
  h.Add("UnitySend", &SendOut::UnitySend);
}

}  // namespace runtime
