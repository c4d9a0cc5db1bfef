/*
 * Tests a simulated speech service over HTTP: the audio it returns, the requests it refuses and
 * the faults injected on its route. The fixture installs the service on the base fixture's sim,
 * and Get sends a raw query to the speech path. A spoken answer is a WAV body and a refusal is a
 * JSON object, both with status 200, so the tests tell them apart by the body.
 */
#include <backend/SpeechService.h>

#include <platform/audio/Audio.h>
#include <platform/http/HttpClient.h>
#include <tests/support/BackendFixture.h>
#include <tests/support/PollUntilDone.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using testsupport::Fetch;

constexpr char kToken[] = "24.0123456789abcdef0123456789abcdef.259200000.1700000000.282335-10000001";

// tex must already be percent-encoded, because it is pasted in unchanged. The plus after it
// decodes to a trailing space, and extra fills the per field, so leaving it out sends per empty.
std::string Query(const std::string& tex, const std::string& extra = "") {
  return "tex=" + tex + "+&lan=zh&cuid=1000000000000001&ctp=1&aue=6&per=" + extra + "&tok=" + kToken;
}

class SpeechServiceTest : public testsupport::BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    speech.Install(sim);
  }
  platform::HttpResponse Get(const std::string& query) {
    platform::HttpRequest r;
    r.url = Url(std::string(backend::kSpeechPath) + "?" + query);
    return Fetch(client, r);
  }
  backend::SpeechService speech{kToken};
  platform::HttpClient client;
};

TEST_F(SpeechServiceTest, SpeaksTheTextAsWavAsLongAsItTakesToSay) {
  auto shortAnswer = Get(Query("%E4%BD%A0%E5%A5%BD"));  // 你好
  auto longAnswer =
      Get(Query("%E4%BB%8A%E5%A4%A9%E5%A4%A9%E6%B0%94%E5%BE%88%E5%A5%BD%E6%88%91%E4%BB%AC%E5%8E%BB%E5%85%"
                "AC%E5%9B%AD"));  // 今天天气很好我们去公园
  auto english = Get(Query("Hello"));
  double seconds[3] = {};
  int i = 0;
  for (const auto* answer : {&shortAnswer, &longAnswer, &english}) {
    ASSERT_EQ(answer->status, 200) << answer->body;
    auto clip = platform::DecodeWav(answer->body, nullptr);
    // A refusal also has status 200, so decoding is what proves that audio came back; on failure
    // the start of the body shows the JSON error.
    ASSERT_TRUE(clip.has_value()) << answer->body.substr(0, 200);
    EXPECT_EQ(clip->channels, 1);
    EXPECT_EQ(clip->sampleRate, 22050);
    float peak = 0;
    for (float s : clip->samples) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.05f) << "speech, not silence";
    seconds[i++] = clip->Seconds();
  }
  EXPECT_GT(seconds[0], 0.2);
  // The long text has 11 characters against 2, so clips of a fixed length would fail here.
  EXPECT_GT(seconds[1], 2 * seconds[0]);
  EXPECT_GT(seconds[2], 0.2);

  // The raw query of each request is kept as it came.
  auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].query, Query("%E4%BD%A0%E5%A5%BD"));
  EXPECT_EQ(requests[0].FormValue("tex"), "你好 ");
}

TEST_F(SpeechServiceTest, TheVoiceNumberPicksAVariant) {
  auto female = Get(Query("%E4%BD%A0%E5%A5%BD", "0"));
  auto male = Get(Query("%E4%BD%A0%E5%A5%BD", "1"));
  auto none = Get(Query("%E4%BD%A0%E5%A5%BD", ""));
  auto again = Get(Query("%E4%BD%A0%E5%A5%BD", "0"));
  ASSERT_EQ(female.status, 200);
  // The voices' small random variations leave the length alone.
  EXPECT_EQ(female.body.size(), again.body.size());
  EXPECT_EQ(female.body.size(), none.body.size()) << "no voice: the service's default";
  // Compared as a bool so that a failure does not print two whole WAV bodies.
  EXPECT_FALSE(female.body == male.body);
}

TEST_F(SpeechServiceTest, RefusesWhatARealServiceRefusesWithAJsonError) {
  const std::string tex = "tex=%E4%BD%A0%E5%A5%BD+";
  const std::string rest = "&cuid=1000000000000001&per=0";
  // Token errors expect 502 and bad parameters 501. Each case spoils one field of a valid query;
  // blankText sends a lone plus, which decodes to a space.
  const struct {
    const char* label;
    std::string query;
    int errNo;
  } cases[] = {
      {"noToken", tex + "&lan=zh&ctp=1&aue=6" + rest, 502},
      {"wrongToken", tex + "&lan=zh&ctp=1&aue=6" + rest + "&tok=24.other", 502},
      {"lan", tex + "&lan=en&ctp=1&aue=6" + rest + "&tok=" + kToken, 501},
      {"ctp", tex + "&lan=zh&ctp=2&aue=6" + rest + "&tok=" + kToken, 501},
      {"aue", tex + "&lan=zh&ctp=1&aue=3" + rest + "&tok=" + kToken, 501},
      {"noCuid", tex + "&lan=zh&ctp=1&aue=6&per=0&tok=" + kToken, 501},
      {"perNotANumber", tex + "&lan=zh&ctp=1&aue=6&cuid=1000000000000001&per=x&tok=" + kToken, 501},
      {"blankText", "tex=+&lan=zh&ctp=1&aue=6" + rest + "&tok=" + kToken, 501},
      {"textTooLong", "tex=" + std::string(1100, 'a') + "&lan=zh&ctp=1&aue=6" + rest + "&tok=" + kToken, 501},
  };
  for (const auto& c : cases) {
    auto answer = Get(c.query);
    EXPECT_EQ(answer.status, 200) << c.label;
    // With exceptions off, unparsable text gives a discarded value, which fails the is_object
    // check instead of throwing.
    auto body = nlohmann::json::parse(answer.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << c.label << ": " << answer.body.substr(0, 100);
    EXPECT_EQ(body.value("err_no", 0), c.errNo) << c.label;
    EXPECT_FALSE(body.value("err_msg", "").empty()) << c.label;
  }
}

TEST_F(SpeechServiceTest, FaultsApplyToTheRoute) {
  // The fault is spent on the first request, so the second reaches the service again.
  sim.SetFault(backend::kSpeechPath, backend::Fault{.status = 401, .times = 1});
  EXPECT_EQ(Get(Query("%E4%BD%A0%E5%A5%BD")).status, 401);
  EXPECT_EQ(Get(Query("%E4%BD%A0%E5%A5%BD")).status, 200);
}

}  // namespace
