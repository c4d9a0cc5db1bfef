// The preview page's command examples show something: their pictures and
// videos are files the backend simulator serves, and their event words and
// mute switches are the ones the studio takes.

#include <app/backend/BackendSetup.h>
#include <app/common/AssetsDir.h>

#include <backend/Simulator.h>
#include <platform/fs/FileSystem.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace {

std::string ExamplesOfThePage() {
  const std::string page =
      platform::fs::ReadFile(std::string(VSTUDIO_TEST_ASSETS) + "/preview/preview.js").value_or("");
  const std::size_t begin = page.find("const examples = {");
  const std::size_t end = page.find("\n};", begin);
  if (begin == std::string::npos || end == std::string::npos) return "";
  return page.substr(begin, end - begin);
}

TEST(PreviewExamples, EveryPictureAndVideoIsAFileTheSimulatorServes) {
  const std::string examples = ExamplesOfThePage();
  ASSERT_FALSE(examples.empty());
  // Only the simulator's own files: nothing that would need the internet.
  EXPECT_EQ(examples.find("http"), std::string::npos);

  backend::Simulator sim;
  std::string error;
  const std::string assets = VSTUDIO_TEST_ASSETS;
  auto installed = app::InstallDemoBackend(sim, app::DefaultRoomsFile(assets), app::FindArtDir(assets), &error);
  ASSERT_TRUE(installed) << error;
  ASSERT_TRUE(sim.Start(0));
  httplib::Client client("127.0.0.1", sim.Port());

  std::set<std::string> paths;
  const std::regex url(R"(\{backend\}(/[^,'\s]+))");
  for (auto it = std::sregex_iterator(examples.begin(), examples.end(), url); it != std::sregex_iterator(); ++it)
    paths.insert((*it)[1]);
  EXPECT_GE(paths.size(), 6u);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    auto answer = client.Get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_FALSE(answer->body.empty());
  }
}

TEST(PreviewExamples, EventWordsAndMuteSwitchesAreTheStudiosOwn) {
  const std::string examples = ExamplesOfThePage();
  ASSERT_FALSE(examples.empty());
  const std::set<std::string> words = {"play", "suspend", "continue", "stop", "hidden", "show"};
  const std::regex eventType(R"(eventType: '([^']*)')"), isMute(R"(isMute: '([^']*)')");
  int seen = 0;
  for (auto it = std::sregex_iterator(examples.begin(), examples.end(), eventType); it != std::sregex_iterator();
       ++it, ++seen)
    EXPECT_TRUE(words.contains((*it)[1])) << (*it)[1];
  EXPECT_GT(seen, 0);
  for (auto it = std::sregex_iterator(examples.begin(), examples.end(), isMute); it != std::sregex_iterator(); ++it)
    EXPECT_TRUE((*it)[1] == "0" || (*it)[1] == "1") << (*it)[1];
  // A banner shows only on play (a lone "show" is a word of the video's button).
  EXPECT_EQ(examples.find("code: 'banner_1', images: '{backend}/files/pictures/single.png', eventType: 'show'"),
            std::string::npos);
}

}  // namespace
