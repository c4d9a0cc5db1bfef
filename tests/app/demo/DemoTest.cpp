/*
 * Plays whole demo scripts and checks what a run leaves behind: the result with its host calls,
 * the timeline text, the log and the data folder. Building a CapturedDemo runs the demo, so its
 * result can be read on the next line, and two objects in a row are two runs in sequence. The
 * tests differ in the DemoOptions they pass, such as another script, a kept data folder or an
 * audio file. Many checks look for exact timeline text, spacing included, so a change to the
 * layout of those lines fails here.
 */
#include <app/demo/DemoCommand.h>

#include <tests/app/demo/CapturedDemo.h>
#include <tests/support/TempDir.h>

#include <platform/audio/Audio.h>
#include <platform/fs/FileSystem.h>
#include <runtime/Runtime.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

const std::string kAssets = VSTUDIO_TEST_ASSETS;

using testsupport::CapturedDemo;

// Uses EXPECT because ASSERT returns without a value and does not compile in a function that
// returns a string. After a failed write the path is still returned and the test goes on.
std::string WriteScript(const testsupport::TempDir& dir, const std::string& name, const std::string& text) {
  std::string path = dir.File(name);
  EXPECT_TRUE(platform::fs::WriteFile(path, text));
  return path;
}

TEST(Demo, PlaysTheShippedScriptToTheExit) {
  CapturedDemo demo({});
  ASSERT_TRUE(demo.result.ok) << demo.result.reason << "\n" << demo.timeline << demo.log->Joined();

  // The whole list is compared, order and repeats included, so one call more or two calls swapped
  // fails the test.
  const std::vector<std::string> expected = {
      "UnityAndroidAwake",           "UnityAndroidStart",       "UnityBtnOnClickAndroid", "UnityBtnStopOnClickAndroid",
      "UnityContinueOnClickAndroid", "UnityStopOnClickAndroid", "UnityAppNewParagraph",   "UnityAppNewParagraph",
      "Unity_Android_Share",         "Unity_Android_UpText",    "UnityGetExitAndroid",
  };
  EXPECT_EQ(demo.Methods(), expected) << demo.timeline;

  // Every host call is on the timeline, and so is every host message.
  for (const auto& call : demo.result.calls) {
    EXPECT_NE(demo.timeline.find("runtime->host  " + call.method), std::string::npos) << call.method;
  }
  EXPECT_NE(demo.timeline.find("host->runtime  LoadScene.Model_url"), std::string::npos);
  EXPECT_NE(demo.timeline.find("host->runtime  OutScene.GetExit"), std::string::npos);
  EXPECT_NE(demo.timeline.find("移动端可以传地址啦"), std::string::npos);  // notices shown decoded
  // The overlay commands and the numeric placement lines all reached their objects.
  EXPECT_NE(demo.timeline.find("\"code\":\"tv_1\""), std::string::npos);
  EXPECT_NE(demo.timeline.find("VRPosition.TVtimePosition_Y   -200.5"), std::string::npos);
  EXPECT_EQ(demo.timeline.find("not delivered"), std::string::npos) << demo.timeline;
  // The audience: seeded and live comments on the barrage, the viewer's own
  // comment typed into the input line and back through a live poll, a like
  // pressed and one double-tapped.
  EXPECT_TRUE(demo.log->ContainsSubstring("\"content\":\"主播晚上好\""));
  EXPECT_TRUE(demo.log->Contains("收到的评论内容大家好"));
  EXPECT_TRUE(demo.log->Contains("最终内容主播好！"));
  EXPECT_TRUE(demo.log->Contains("收到的评论内容主播好！"));
  int likes = 0;
  // Adds 1 for a line whose text is exactly this; a longer line that merely contains it does not
  // count.
  for (const auto& line : demo.log->Lines()) likes += line.text == "点赞";
  EXPECT_EQ(likes, 2);
  // The carousel of three pictures, the single image and the playlist of two videos ran through.
  for (const char* line : {"分割后3", "轮播图展示完毕", "大小800", "2", "第0段视频播放结束了", "第1段视频播放结束了",
                           "所有视频播放结束了"})
    EXPECT_TRUE(demo.log->Contains(line)) << line;
  EXPECT_FALSE(demo.log->ContainsSubstring("The video '"));
  // The presenter tap closed the icon pop-up; the drag moved the camera, which then stayed.
  size_t shown = demo.timeline.find("state          Canvas/VR_Icon_4              active");
  size_t closed = demo.timeline.find("state          Canvas/VR_Icon_4              not active");
  EXPECT_NE(shown, std::string::npos) << demo.timeline;
  EXPECT_LT(shown, closed) << demo.timeline;
  EXPECT_NE(demo.timeline.find(R"(host->runtime  input                         {"input":"touch")"), std::string::npos);
  std::vector<std::string> cameraLines;
  // Takes each camera line from the match to its line break. The search resumes one character past
  // the last match, or it would find the same line forever.
  for (size_t at = demo.timeline.find("state          Main Camera"); at != std::string::npos;
       at = demo.timeline.find("state          Main Camera", at + 1))
    cameraLines.push_back(demo.timeline.substr(at, demo.timeline.find('\n', at) - at));
  // Stops the test unless there are four lines, since the checks below index up to 3.
  ASSERT_EQ(cameraLines.size(), 4u) << demo.timeline;
  EXPECT_NE(cameraLines[2], cameraLines[1]);  // orbited
  EXPECT_EQ(cameraLines[3], cameraLines[2]);  // no seat hop so soon after the drag

  // The presenter's mouth moves with the narration's first sentence and is
  // shut once the text has been read.
  std::vector<double> mouth;
  // stod reads the number after the label and stops at the first character that cannot belong to
  // it; it throws if no number follows.
  for (size_t at = demo.timeline.find("mouth open "); at != std::string::npos;
       at = demo.timeline.find("mouth open ", at + 1))
    mouth.push_back(std::stod(demo.timeline.substr(at + std::string("mouth open ").size())));
  // Of the six readings, the first four are judged as speech and the last as the silence after the
  // text.
  ASSERT_EQ(mouth.size(), 6u) << demo.timeline;
  EXPECT_GT(*std::max_element(mouth.begin(), mouth.begin() + 4), 0.2) << demo.timeline;
  // A count of 4 would mean that the mouth was held still at one opening. Readings of 0.3, 0.1,
  // 0.3 and 0 would count 2 and pass.
  EXPECT_NE(std::count(mouth.begin(), mouth.begin() + 4, mouth[0]), 4) << demo.timeline;
  EXPECT_EQ(mouth.back(), 0) << demo.timeline;

  // The launch token is neither on the timeline nor in the log.
  EXPECT_NE(demo.timeline.find(R"("token":"***")"), std::string::npos);
  // The raw token may not occur anywhere, so masking it in the launch line is not enough if
  // another line repeats it.
  EXPECT_EQ(demo.timeline.find("demo-token"), std::string::npos);
  EXPECT_FALSE(demo.log->ContainsSubstring("demo-token"));

  // The temporary data folder is gone afterwards.
  size_t at = demo.timeline.find("data folder ");
  ASSERT_NE(at, std::string::npos);
  // Steps past the label and takes the text up to the next space, so the folder's path must not
  // contain one. An empty name is ruled out first, because the check for a missing folder would
  // prove nothing with it.
  at += std::string("data folder ").size();
  std::string folder = demo.timeline.substr(at, demo.timeline.find(' ', at) - at);
  EXPECT_FALSE(folder.empty());
  EXPECT_FALSE(platform::fs::DirectoryExists(folder)) << folder;
}

TEST(Demo, TheTwoDimensionalRoomPlaysItsStudioBackground) {
  app::DemoOptions options;
  options.scriptFile = kAssets + "/demo/script-2d.json";
  CapturedDemo demo(options);
  ASSERT_TRUE(demo.result.ok) << demo.result.reason << "\n" << demo.timeline << demo.log->Joined();
  EXPECT_TRUE(demo.log->ContainsSubstring("储存的场景包地址"));
  EXPECT_FALSE(demo.log->ContainsSubstring("The video '"));
}

TEST(Demo, AGivenDataFolderIsKeptAndServesASecondRun) {
  testsupport::TempDir dir;
  app::DemoOptions options;
  // Naming a folder makes the demo keep it, unlike the temporary one that the first test finds
  // removed.
  options.dataDir = dir.File("kept");
  CapturedDemo first(options);
  ASSERT_TRUE(first.result.ok) << first.result.reason << "\n" << first.timeline;
  // Checked before the second run starts, so what is found here was left by the first.
  EXPECT_TRUE(platform::fs::FileExists(runtime::Runtime::PrefStorePath(options.dataDir)));
  EXPECT_TRUE(platform::fs::DirectoryExists(options.dataDir + "/device/StreamingAssets"));

  CapturedDemo second(options);  // the packages are on the device already
  ASSERT_TRUE(second.result.ok) << second.result.reason << "\n" << second.timeline;
  // Skipping the downloads must not change which calls the host gets, nor their order.
  EXPECT_EQ(second.Methods(), first.Methods());
  EXPECT_TRUE(first.log->Contains("开始下载"));
  EXPECT_FALSE(second.log->Contains("开始下载")) << second.log->Joined();
  for (const char* line : {"场景文件夹已经存在", "人物模型文件夹已经存在", "动效文件夹已经存在"})
    EXPECT_TRUE(second.log->Contains(line)) << line;
}

TEST(Demo, NarratesIntoTheAudioFile) {
  testsupport::TempDir dir;
  app::DemoOptions options;
  // One text to speak at 1 s and the exit at 6 s, which leaves 5 s for the narration to finish.
  options.scriptFile = WriteScript(dir, "say.json", R"({
    "launch": {"token": "demo-token", "tokenLabel": "Authorization", "roomId": "1001", "path": "{dataDir}/device"},
    "steps": [{"at": 1, "object": "U3dAppInteractive", "method": "GetText",
               "arg": {"Items": [{"code": "text_1", "text": "你好，世界"}]}}],
    "exit": {"at": 6, "object": "OutScene", "method": "GetExit"}})");
  options.audioOut = dir.File("said.wav");
  CapturedDemo demo(options);
  ASSERT_TRUE(demo.result.ok) << demo.result.reason << "\n" << demo.timeline;
  EXPECT_NE(demo.timeline.find("UnityAppNewParagraph          播放完成"), std::string::npos) << demo.timeline;

  auto bytes = platform::fs::ReadFile(options.audioOut);
  ASSERT_TRUE(bytes);
  auto wav = platform::DecodeWav(*bytes, nullptr);
  ASSERT_TRUE(wav);
  // The whole run on the runtime clock: the start, a second, the text, the exit.
  EXPECT_GT(wav->Seconds(), 6.0);
  EXPECT_LT(wav->Seconds(), 70.0);
  float peak = 0;
  // Samples swing both ways around zero, so the peak is taken from absolute values.
  for (float v : wav->samples) peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.05f) << "the narration is heard";
  EXPECT_EQ(wav->samples.front(), 0.0f);  // silence until the text came
}

TEST(Demo, FailuresSayWhatWentWrong) {
  testsupport::TempDir dir;
  // Shared by the rows that must get past the start and fail at the exit; the demo itself fills in
  // {dataDir}.
  const std::string launch = R"({"token": "demo-token", "tokenLabel": "Authorization", "roomId": "1001",
                                 "path": "{dataDir}/device"})";
  // An assets folder whose loading scene never greets the host.
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("silent/scenes/Loading.json"), R"({"name": "Loading", "objects": []})"));

  struct Case {
    const char* name;
    std::string script;  // empty: none written
    std::string reason;
    std::string assets;
    std::string backend;
  };
  // The rows fail at later and later stages: reading the script, the settings, the wait for awake,
  // the wait for start, the delivery of the exit press, and the wait for the exit call. The
  // timeouts of 1 and 2 s keep the failing runs short and reappear in the expected reasons.
  const Case cases[] = {
      {"no such script", "", "Demo script '" + dir.File("no such script") + "' could not be read; pass --script FILE.",
       "", ""},
      {"bad backend", R"({"launch": {}, "exit": {"at": 0, "object": "OutScene", "method": "GetExit"}})",
       "Settings JSON key 'backend' expects an http:// or https:// URL such as http://127.0.0.1:8080, got 'ftp://x'.",
       "", "ftp://x"},
      {"silent loading scene",
       R"({"launch": {}, "exit": {"at": 0, "object": "OutScene", "method": "GetExit"}, "awakeTimeout": 1})",
       "timed out after 1 s waiting for UnityAndroidAwake", dir.File("silent"), ""},
      {"unknown room",
       R"({"launch": {"token": "demo-token", "tokenLabel": "Authorization", "roomId": "999", "path": "{dataDir}/d"},
           "exit": {"at": 0, "object": "OutScene", "method": "GetExit"}, "startTimeout": 2})",
       "timed out after 2 s waiting for UnityAndroidStart", "", ""},
      {"missing exit button",
       R"({"launch": )" + launch + R"(, "exit": {"at": 0, "object": "NoButton", "method": "GetExit"}})",
       "the exit press (GetExit to 'NoButton') was not delivered", "", ""},
      {"exit that does not exit",
       R"({"launch": )" + launch +
           R"(, "exit": {"at": 0, "object": "U3dAppInteractive", "method": "GetText", "arg": {"Items": []}},
              "exitTimeout": 1})",
       "timed out after 1 s waiting for UnityGetExitAndroid", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::DemoOptions options;
    // Without a script the path is the bare case name, with no .json, just as the expected reason
    // spells it.
    options.scriptFile =
        c.script.empty() ? dir.File(c.name) : WriteScript(dir, std::string(c.name) + ".json", c.script);
    options.assetsDir = c.assets;
    options.backendUrl = c.backend;
    options.roomsFile = kAssets + "/backend/rooms.json";
    CapturedDemo demo(options);
    EXPECT_FALSE(demo.result.ok);
    // Compared whole, not by its start, so a change to the wording of a reason has to be made here
    // too.
    EXPECT_EQ(demo.result.reason, c.reason) << demo.timeline;
  }
}

}  // namespace
