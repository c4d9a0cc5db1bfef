// The demo's frames drawn into an mp4 and into PNG files, and what is refused
// before the first frame.

#include <app/demo/DemoCommand.h>

#include <tests/app/demo/CapturedDemo.h>
#include <tests/support/TempDir.h>

#include <platform/fs/FileSystem.h>
#include <platform/video/PngFrameSink.h>
#include <platform/video/VideoDecoder.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

namespace {

const std::string kAssets = VSTUDIO_TEST_ASSETS;

using RenderedDemo = testsupport::CapturedDemo;

// The runtime clock of the first timeline line that holds `text`, after `from`.
double TimeOf(const RenderedDemo& demo, const std::string& text, double from = -1) {
  // Each timeline line begins with its time, which strtod reads up to the first character that is
  // not part of a number. The comparison is strict, so passing the time of one match finds the
  // next later one.
  std::istringstream lines(demo.timeline);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(text) == std::string::npos) continue;
    const double t = std::strtod(line.c_str(), nullptr);
    if (t > from) return t;
  }
  // Marks the test as failed but lets it go on, with 0 as the time.
  ADD_FAILURE() << "no line with " << text << "\n" << demo.timeline;
  return 0;
}

// A short script: the studio, one line narrated, the exit.
std::string ShortScript(const testsupport::TempDir& dir) {
  // The script is written inside the given folder, so that folder has to outlive the run that
  // reads it.
  const std::string path = dir.File("short.json");
  EXPECT_TRUE(platform::fs::WriteFile(path, R"({
    "launch": {"token": "demo-token", "tokenLabel": "Authorization", "roomId": "1001", "path": "{dataDir}/device"},
    "steps": [],
    "exit": {"at": 0.5, "object": "OutScene", "method": "GetExit"}})"));
  return path;
}

// Linux lists the files mapped into the process here, shared libraries among them, so a library's
// name shows whether it was loaded.
std::string MappedFiles() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream all;
  all << maps.rdbuf();
  return all.str();
}

platform::VideoOpenOptions AudioAt(int rate) {
  platform::VideoOpenOptions options;
  options.audioRate = rate;
  return options;
}

double Rms(const std::vector<float>& sound, int rate, double from, double to) {
  const auto begin = static_cast<std::size_t>(std::max(0.0, from) * rate);
  const auto end = std::min(sound.size(), static_cast<std::size_t>(to * rate));
  double sum = 0;
  for (std::size_t i = begin; i < end; ++i) sum += double(sound[i]) * sound[i];
  return end > begin ? std::sqrt(sum / double(end - begin)) : 0;
}

TEST(DemoRender, TheWholeDemoBecomesAnMp4OfItsLengthWithTheNarrationInItsSound) {
  testsupport::TempDir dir;
  app::DemoOptions options;
  options.frames.video = dir.File("demo.mp4");
  RenderedDemo demo(options);
  ASSERT_TRUE(demo.result.ok) << demo.result.reason << "\n" << demo.log->Joined();

  const double end = TimeOf(demo, "done: the script completed");
  std::smatch written;
  const std::string joined = demo.log->Joined();
  // The log's own count of frames is taken here and later compared with the number of pictures
  // decoded.
  ASSERT_TRUE(std::regex_search(joined, written, std::regex(R"(Rendered (\d+) frames into the video)"))) << joined;
  const long frames = std::stol(written[1]);
  // 30 pictures a second of the runtime clock, every other 60 Hz frame, none lost.
  EXPECT_NEAR(double(frames), end * 30, 2.0);

  constexpr int kRate = 22050;
  std::string error;
  auto decoder = platform::VideoDecoder::Open(options.frames.video, AudioAt(kRate), &error);
  ASSERT_TRUE(decoder) << error;
  EXPECT_EQ(decoder->width(), 1920);
  EXPECT_EQ(decoder->height(), 1080);
  EXPECT_NEAR(decoder->duration(), end, 0.2);
  ASSERT_TRUE(decoder->hasAudio());
  long pictures = 0;
  double last = 0;
  std::vector<float> sound;
  for (;;) {
    auto picture = decoder->Next(&error);
    double first = 0;
    // Sound is taken after every call to Next, also the one that returns no picture, so the
    // samples behind the last picture are kept. Leaving the loop before this would lose them.
    auto samples = decoder->TakeAudio(&first);
    sound.insert(sound.end(), samples.begin(), samples.end());
    if (!picture) break;
    ++pictures;
    last = picture->seconds;
  }
  // No picture means either the end of the video or a failure, and only the error text tells them
  // apart.
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(pictures, frames);
  EXPECT_NEAR(last, end, 0.1);

  // The narration speaks from the line's command to the paragraph's end; before
  // anything plays, and between the narration and the video, all is quiet.
  const double said = TimeOf(demo, "\"text\":\"欢迎来到虚拟演播室");
  // Searching from the time of the command skips any paragraph that ended earlier. The search for
  // the second one starts from this time in the same way.
  const double done = TimeOf(demo, "runtime->host  UnityAppNewParagraph", said);
  const double video = TimeOf(demo, "\"code\":\"video_1\",\"eventType\":\"play\"");
  const double secondDone = TimeOf(demo, "runtime->host  UnityAppNewParagraph", done);
  // Makes sure that the stretch measured next, from 1.5 s after the command to 0.5 s before the
  // end, is longer than half a second.
  ASSERT_LT(said + 2, done - 0.5);
  EXPECT_GT(Rms(sound, kRate, said + 1.5, done - 0.5), 0.02) << "the narration is heard";
  EXPECT_LT(Rms(sound, kRate, 0.2, said - 0.2), 0.002) << "silence before it";
  EXPECT_LT(Rms(sound, kRate, secondDone + 0.5, video - 0.2), 0.002) << "silence after it";
}

TEST(DemoRender, FramesGoIntoPngFilesNamedByTheirFrameNumber) {
  testsupport::TempDir dir;
  app::DemoOptions options;
  options.scriptFile = ShortScript(dir);
  options.frames.framesDir = dir.File("frames");
  options.frames.framesEvery = 30;
  RenderedDemo demo(options);
  ASSERT_TRUE(demo.result.ok) << demo.result.reason << "\n" << demo.log->Joined();

  // The clock runs at 60 frames a second, so the time of the last line gives the number of the
  // last frame. An end at 1.5 s would be frame 90.
  const long lastFrame = std::lround(TimeOf(demo, "done: the script completed") * 60);
  long count = 0;
  // Goes one past the last frame and checks the numbers between as well, so a file too many fails
  // just like a missing one.
  for (long frame = 1; frame <= lastFrame + 1; ++frame) {
    const bool there = platform::fs::FileExists(dir.File("frames/" + platform::PngFrameName(frame)));
    EXPECT_EQ(there, frame % 30 == 0 && frame <= lastFrame) << frame;
    count += there;
  }
  EXPECT_GE(count, 2);
  auto png = platform::fs::ReadFile(dir.File("frames/" + platform::PngFrameName(30)));
  ASSERT_TRUE(png);
  // A PNG file starts with one byte that is not text, followed by these three letters.
  EXPECT_EQ(png->substr(1, 3), "PNG");
}

TEST(DemoRender, OutputsThatCannotWorkAreRefusedBeforeTheFirstFrame) {
  testsupport::TempDir dir;
  // An ordinary file that stands where the second case wants its folder.
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("a-file"), "x"));
  struct Case {
    const char* name;
    std::string video, framesDir;
    int device;
    std::string reason;
  };
  const Case cases[] = {
      {"mp4 in a missing folder", dir.File("missing/x.mp4"), "", -1, "Pass --render with a file that can be written."},
      {"frames in a file", "", dir.File("a-file"), -1, "Pass --frames with a folder that can be written."},
      {"no such EGL device", "", dir.File("f"), 200, "There is no EGL device 200"},
  };
  for (const Case& c : cases) {
    app::DemoOptions options;
    options.scriptFile = ShortScript(dir);
    options.frames.video = c.video;
    options.frames.framesDir = c.framesDir;
    options.frames.device = c.device;
    RenderedDemo demo(options);
    EXPECT_FALSE(demo.result.ok) << c.name;
    EXPECT_NE(demo.result.reason.find(c.reason), std::string::npos) << c.name << ": " << demo.result.reason;
    // No recorded calls shows that the refusal came before the script had begun to act.
    EXPECT_TRUE(demo.result.calls.empty()) << c.name;
  }
}

// Each in a fresh process, so nothing of GL is mapped before it begins.
TEST(DemoRender, WithoutAnOutputNothingOfGlIsLoadedAndWithoutEglTheRefusalNamesThePackages) {
  // In this style the test program is started again for each child, instead of only being forked
  // from a process where earlier tests may have loaded GL.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code tells the outcomes apart: 2 for a demo that failed, 3 for one that worked but
  // had EGL mapped, 0 for the expected one.
  EXPECT_EXIT(
      {
        testsupport::TempDir dir;
        app::DemoOptions options;
        options.scriptFile = ShortScript(dir);
        RenderedDemo demo(options);
        if (!demo.result.ok) std::_Exit(2);
        std::_Exit(MappedFiles().find("libEGL") == std::string::npos ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  // The variables are set in the child alone, so other tests keep their EGL. Code 1 means refused
  // without any call made, and the reason is printed to stderr because that is the text the
  // pattern is matched against.
  EXPECT_EXIT(
      {
        // libglvnd finds no vendor library, as on a machine without Mesa's EGL.
        setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/vendor.json", 1);
        setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent", 1);
        testsupport::TempDir dir;
        app::DemoOptions options;
        options.scriptFile = ShortScript(dir);
        options.frames.video = dir.File("x.mp4");
        RenderedDemo demo(options);
        std::fprintf(stderr, "%s\n", demo.result.reason.c_str());
        std::_Exit(demo.result.ok || !demo.result.calls.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(1), "libegl1, libgles2, libegl-mesa0 and libgl1-mesa-dri");
}

}  // namespace
