/*
 * Checks the share buttons and the icon bar as the viewer uses them. The share tests set the
 * channel switches before entering, then look at which buttons show and which channel each click
 * hands to the host. The icon bar test records the resting places first and follows the icons
 * through delayed hides, a return and an immediate hide.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/runtime/audience/AudienceStudio.h>

#include <runtime/audience/Iconcontrol.h>
#include <runtime/audience/SendOut.h>
#include <runtime/bridge/HostMethods.h>

#include <engine/core/RectTransform.h>
#include <engine/ui/Ui.h>

#include <string>
#include <vector>

namespace {

using audiencetest::AudienceStudio;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(Share, SwitchesHideTheButtonsOfChannelsTheHostCannotServe) {
  struct Case {
    const char *wechat, *qq, *pyq;
    bool wx, qqShown, pyqShown, panel;
    std::vector<std::string> logs;
  };
  // Only "0" takes a channel's button away; "2" leaves it shown but writes no log line for it. The
  // whole share control disappears, with a line of its own, only when all three channels are off.
  const Case cases[] = {
      {"1", "1", "1", true, true, true, true, {"微信分享正常", "QQ分享正常", "朋友圈分享正常"}},
      {"0", "1", "0", false, true, false, true, {"没有分享微信的平台", "QQ分享正常", "没有分享朋友圈的平台"}},
      {"0",
       "0",
       "0",
       false,
       false,
       false,
       false,
       {"没有分享微信的平台", "没有分享QQ的平台", "没有分享朋友圈的平台", "没有分享功能"}},
      {"", "2", "1", true, true, true, true, {"朋友圈分享正常"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wechat) + "/" + c.qq + "/" + c.pyq);
    AudienceStudio st;
    st.prefs[runtime::kBarrage] = "";
    st.prefs[runtime::kWechat] = c.wechat;
    st.prefs[runtime::kQQ] = c.qq;
    st.prefs[runtime::kPYQ] = c.pyq;
    st.Enter();
    auto* share = st.Get<runtime::SendOut>("Canvas/SendOut");
    ASSERT_NE(share, nullptr);
    st.s.driver().Frames(1);
    EXPECT_EQ(share->WX->activeSelf(), c.wx);
    EXPECT_EQ(share->QQ->activeSelf(), c.qqShown);
    EXPECT_EQ(share->PYQ->activeSelf(), c.pyqShown);
    EXPECT_EQ(share->gameObject().activeSelf(), c.panel);
    // Keeps just the lines that mention 分享, in their order, so other output of the studio does not
    // disturb the comparison.
    std::vector<std::string> logs;
    for (const auto& l : st.s.log().Lines())
      if (l.text.find("分享") != std::string::npos) logs.push_back(l.text);
    EXPECT_EQ(logs, c.logs);
  }
}

TEST(Share, EachButtonHandsItsChannelToTheHost) {
  AudienceStudio st;
  st.prefs[runtime::kBarrage] = "";
  st.Enter();
  st.s.driver().Frames(1);
  st.Get<engine::Button>("Canvas/SendOut")->Click();  // opens the panel
  ASSERT_TRUE(st.Active("Canvas/SendOut_Bg"));
  ASSERT_TRUE(st.Active("Canvas/SendOut_Back"));
  for (const char* b : {"Canvas/SendOut_Bg/WX", "Canvas/SendOut_Bg/QQ", "Canvas/SendOut_Bg/PYQ"})
    st.Get<engine::Button>(b)->Click();
  auto* share = st.Get<runtime::SendOut>("Canvas/SendOut");
  // These numbers stand for no channel. The host's list below must still hold exactly the three
  // calls made by the buttons.
  for (int other : {0, 4, -1}) share->UnitySend(other);
  EXPECT_THAT(st.s.host().CallsOf(runtime::kUnity_Android_Share),
              ElementsAre(ElementsAre("WX"), ElementsAre("QQ"), ElementsAre("PYQ")));
  st.Get<engine::Button>("Canvas/SendOut_Back")->Click();
  EXPECT_FALSE(st.Active("Canvas/SendOut_Bg"));
}

TEST(IconBar, HidesByFixedShiftsAndReturnsToTheSavedPlaces) {
  AudienceStudio st;
  st.prefs[runtime::kBarrage] = "";
  st.Enter();
  st.s.driver().Frames(1);
  auto* bar = st.Get<runtime::Iconcontrol>("Iconcontrol");
  ASSERT_NE(bar, nullptr);
  struct Icon {
    const char* path;
    float shift;
  };
  // The order matters: the index is used for the saved places below, with 0 for the exit icon and
  // 6 for the like button. Uptext is the one icon that moves the other way.
  const Icon icons[] = {{"Canvas/OutScene", 200},      {"Canvas/Uptext", -200},        {"Canvas/Downtext", 200},
                        {"Canvas/SendOut", 200},       {"Canvas/BarrageButtons", 200}, {"Canvas/CommentEntry", 200},
                        {"Canvas/FabulousButton", 200}};
  std::vector<engine::Vec2> rest;
  for (const Icon& i : icons)
    rest.push_back(static_cast<engine::RectTransform&>(st.e().Find(i.path)->transform()).anchoredPosition());
  auto at = [&](int i) {
    return static_cast<engine::RectTransform&>(st.e().Find(icons[i].path)->transform()).anchoredPosition();
  };
  EXPECT_EQ(bar->Out_copy, rest[0]);
  EXPECT_EQ(bar->Fabulous_copy, rest[6]);

  st.Get<engine::Button>("Canvas/SendOut")->Click();  // the share panel is open
  // Each call starts its own delay of about 5 s and neither replaces the other. Nothing has moved
  // at 4.9 s, and at 5.1 s both hides are done.
  bar->IconBack();
  bar->IconBack();
  st.s.driver().Seconds(4.9);
  EXPECT_EQ(at(0), rest[0]);
  EXPECT_TRUE(st.Active("Canvas/SendOut_Bg"));
  st.s.driver().Seconds(0.2);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(icons[i].path);
    // The shifts add up, so the exit icon stands 400 to the right of its place and Uptext 400 to
    // the left.
    EXPECT_EQ(at(i), engine::Vec2(rest[i].x + 2 * icons[i].shift, rest[i].y));  // two hides: twice the shift
  }
  EXPECT_FALSE(st.Active("Canvas/SendOut_Bg"));  // hiding the bar closes the panel
  EXPECT_FALSE(st.Active("Canvas/SendOut_Back"));

  st.Get<engine::Button>("Canvas/IconShow")->Click();
  // Showing sets the saved places instead of shifting back, so one click undoes both hides without
  // leaving a remainder.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(at(i), rest[i]) << icons[i].path;
  st.Get<engine::Button>("Canvas/IconHide")->Click();
  // This hide works within the click, without the delay of IconBack, and shifts once: -200 for
  // Uptext.
  EXPECT_EQ(at(1), engine::Vec2(rest[1].x - 200, rest[1].y));

  // The previous-text and next-text icons are the narration's buttons.
  st.Get<engine::Button>("Canvas/Uptext")->Click();
  st.Get<engine::Button>("Canvas/Downtext")->Click();
  EXPECT_EQ(st.s.host().Count(runtime::kUnity_Android_UpText), 1u);
  EXPECT_EQ(st.s.host().Count(runtime::kUnity_Android_DownText), 1u);
}

}  // namespace
