// Picture and audio answers: decoded off the frame thread, entering the
// frame through the completions, bounded by what they unfold into.

#include <gtest/gtest.h>

#include <tests/support/BackendFixture.h>
#include <tests/support/EngineHarness.h>
#include <tests/support/MediaFixtures.h>

#include <engine/core/Engine.h>
#include <engine/net/DecodeSystem.h>
#include <engine/net/WebRequest.h>
#include <platform/image/PngWriter.h>

#include <set>
#include <string>

using namespace engine;

namespace {

// Runs one request as a routine and copies its outcome into plain fields. Nothing suspends after
// the co_await, so done and the results are filled in the same resume, and a test that sees done
// may read the rest.
class MediaFetcher : public Component {
  VSTUDIO_COMPONENT(MediaFetcher)
 public:
  void Picture(std::string url, int maxSide = 0) { StartRoutine(Run(WebRequest::GetPicture(std::move(url), maxSide))); }
  void Audio(std::string url) { StartRoutine(Run(WebRequest::GetAudio(std::move(url), "clip"))); }

  bool done = false, failed = false, overLimit = false;
  long resumedAt = 0;
  std::shared_ptr<Texture2D> picture;
  std::shared_ptr<AudioClip> audio;
  std::string error;

 private:
  Routine Run(WebRequest request) {
    co_await request.Send(engine());
    resumedAt = engine().time().frameCount;
    done = true;
    failed = request.failed();
    picture = request.picture();
    audio = request.audio();
    error = request.decodeError();
    overLimit = request.overLimit();
  }
};

// Passes the truth through, but holds back the ends it is told to and notes
// every end it saw.
class HeldCompletions : public Completions {
 public:
  // The count n runs separately for each kind, giving keys such as "picture 1" and "audio 1". A
  // held end is answered with false although it is done, so the engine must ask again later. As
  // seen is a set, being asked repeatedly about one end still counts it once.
  bool Ended(std::string_view kind, std::uint64_t n, bool done, const std::function<void()>&) override {
    const std::string key = std::string(kind) + " " + std::to_string(n);
    if (done) seen.insert(key);
    return done && !held.count(key);
  }
  std::set<std::string> held, seen;
};

using testsupport::OrangePng;

std::string Png(int side, std::uint8_t red = 10) {
  return *platform::EncodePng(platform::FlatImage(side, side, red, 20, 30));
}

class MediaRequestTest : public testsupport::BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    // The engine gets the address, not a snapshot, so tests may still change the fields of limits
    // before they fetch.
    h.engine().SetService<NetLimits>(&limits);
  }
  void Serve(const std::string& path, std::string bytes) {
    // The handler owns its bytes and answers with a copy, so one path can be fetched many times,
    // as the budget test does.
    sim.Route("GET", path, [bytes = std::move(bytes)](const backend::Request&) {
      return backend::Response{200, bytes};
    });
  }
  MediaFetcher* NewFetcher() {
    return h.engine().CreateObject("f" + std::to_string(++made_))->AddComponent<MediaFetcher>();
  }
  // Drives the engine until the routine has finished, whether with a picture or a refusal. The
  // wait uses EXPECT because ASSERT can't be used in a function that returns a value, so a timeout
  // still hands back an unfinished fetcher.
  MediaFetcher* FetchPicture(const std::string& path, int maxSide = 0) {
    MediaFetcher* f = NewFetcher();
    f->Picture(Url(path), maxSide);
    EXPECT_TRUE(h.driver().UntilIo([&] { return f->done; }, 500)) << path;
    return f;
  }
  MediaFetcher* FetchAudio(const std::string& path) {
    MediaFetcher* f = NewFetcher();
    f->Audio(Url(path));
    EXPECT_TRUE(h.driver().UntilIo([&] { return f->done; }, 500)) << path;
    return f;
  }
  std::uint64_t Held() { return h.engine().System<DecodeSystem>().pictures().held(); }

  // Declared before the harness so that it is destroyed after it: the engine keeps a pointer to
  // these limits.
  NetLimits limits;
  testsupport::EngineHarness h{{}, 1.0 / 60};
  int made_ = 0;
};

}  // namespace

TEST_F(MediaRequestTest, APictureAnswerIsDecodedToRgbaOrRefusedForWhatItIs) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
  };
  // The fetch below passes 4096 as the longest side, and the bound is inclusive: 4096 x 1 decodes,
  // 4097 x 1 does not. A PNG's signature and header chunk take 8 + 25 = 33 bytes, so cutting at 30
  // ends inside the header.
  const Case cases[] = {{"small", OrangePng(2, 3), true},
                        {"widest", OrangePng(4096, 1), true},
                        {"tallest", OrangePng(1, 4096), true},
                        {"too wide", OrangePng(4097, 1), false},
                        {"too tall", OrangePng(1, 4097), false},
                        {"no picture", "<html>not found</html>", false},
                        {"empty", "", false},
                        {"cut header", OrangePng(3, 3).substr(0, 30), false}};
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/p/" + std::to_string(k++);
    Serve(path, c.bytes);
    MediaFetcher* f = FetchPicture(path, 4096);
    // The server answered 200, so the request itself succeeded even when its bytes are refused;
    // the refusal shows only in the missing picture and the decode error.
    EXPECT_FALSE(f->failed);
    EXPECT_EQ(f->picture != nullptr, c.ok) << f->error;
    EXPECT_EQ(f->error.empty(), c.ok) << f->error;
    // A side past maxSide is an ordinary refusal; overLimit is kept for the shared budget.
    EXPECT_FALSE(f->overLimit);
    EXPECT_EQ(f->audio, nullptr);
    if (f->picture && std::string(c.name) == "small") {
      EXPECT_EQ(f->picture->width, 2);
      EXPECT_EQ(f->picture->height, 3);
      // 2 x 3 pixels at 4 bytes each make 24 bytes. This must be an ASSERT, since the next lines
      // index into them.
      ASSERT_EQ(f->picture->rgba.size(), 2u * 3 * 4);
      EXPECT_EQ(f->picture->rgba[0], 0xFF);
      EXPECT_EQ(f->picture->rgba[1], 0xA5);
    }
  }
}

TEST_F(MediaRequestTest, TheRoutineWaitsForTheDecodeWhichEndsThroughTheCompletions) {
  auto completions = std::make_shared<HeldCompletions>();
  // Set before either request starts, so neither end can slip through.
  completions->held = {"picture 1", "audio 1"};
  h.engine().SetCompletions(completions);
  Serve("/a.png", Png(64));
  Serve("/a.wav", testsupport::PcmWav8(8000, 1, 0.5));
  MediaFetcher* picture = NewFetcher();
  MediaFetcher* audio = NewFetcher();
  picture->Picture(Url("/a.png"));
  audio->Audio(Url("/a.wav"));
  ASSERT_TRUE(h.driver().UntilIo([&] { return completions->seen.size() == 2; }, 500));
  h.driver().Frames(10);  // decoded, but the frame has not been given the ends
  EXPECT_FALSE(picture->done);
  EXPECT_FALSE(audio->done);
  completions->held.clear();
  // The first frame after this one may deliver the ends, so the routine should resume at released
  // + 1; the second frame run below is slack.
  const long released = h.engine().time().frameCount;
  h.driver().Frames(2);
  ASSERT_TRUE(picture->done && audio->done);
  EXPECT_EQ(picture->resumedAt, released + 1);
  ASSERT_NE(picture->picture, nullptr);
  EXPECT_EQ(picture->picture->width, 64);
  ASSERT_NE(audio->audio, nullptr);
  EXPECT_TRUE(audio->audio->loaded());
  EXPECT_EQ(audio->audio->name(), "clip");
  // Half a second at 8000 samples a second on one channel.
  EXPECT_EQ(audio->audio->samples(), 4000);
}

TEST_F(MediaRequestTest, PicturesShareABudgetThatFreedPicturesReturnTo) {
  // The unfolded size counts, not the file's: 64 x 64 pixels at 4 bytes are 16384 bytes, or 16
  // KiB, so the budget of three is the 48 KiB named in the message below.
  constexpr std::uint64_t kOne = 64 * 64 * 4;
  limits.pictureBytes = 3 * kOne;
  Serve("/p.png", Png(64));
  std::vector<MediaFetcher*> taken;
  // The fetchers keep their shared pointers, so all three pictures stay alive and fill the budget.
  for (int i = 0; i < 3; ++i) taken.push_back(FetchPicture("/p.png"));
  for (MediaFetcher* f : taken) EXPECT_NE(f->picture, nullptr) << f->error;
  EXPECT_EQ(Held(), 3 * kOne);

  MediaFetcher* refused = FetchPicture("/p.png");
  EXPECT_EQ(refused->picture, nullptr);
  EXPECT_TRUE(refused->overLimit);
  EXPECT_EQ(refused->error,
            "The picture of 64 x 64 pixels needs 16 KiB, but pictures may hold 48 KiB together and 48 KiB of it are in "
            "use.");
  EXPECT_EQ(Held(), 3 * kOne);

  // A picture that goes gives its bytes back, even while weak references to it stay.
  std::weak_ptr<Texture2D> watched = taken[0]->picture;
  // The finished routine has let go of its request, so the fetcher holds the last strong reference
  // and the picture dies here.
  taken[0]->picture.reset();
  ASSERT_TRUE(watched.expired());
  EXPECT_EQ(Held(), 2 * kOne);
  MediaFetcher* again = FetchPicture("/p.png");
  EXPECT_NE(again->picture, nullptr) << again->error;
  EXPECT_FALSE(again->overLimit);

  // Pictures that are no picture, or fail to decode, hold nothing.
  Serve("/cut.png", Png(64).substr(0, 100));
  // Three pictures are held again by now. Freeing one makes room for the cut file, so its failure
  // can't come from a full budget, and the two left must be all that is counted afterwards.
  taken[1]->picture.reset();
  MediaFetcher* cut = FetchPicture("/cut.png");
  EXPECT_EQ(cut->picture, nullptr);
  EXPECT_FALSE(cut->overLimit);
  EXPECT_EQ(Held(), 2 * kOne);
}

TEST_F(MediaRequestTest, AClipPastTheAudioBoundsIsRefusedBeforeItIsDecoded) {
  // Each refused case breaks just one bound, with samples taking 4 bytes once decoded. 6 s of mono
  // is 48000 samples, 187.5 KiB, too long but small enough; 2 s of 8 channels is 128000 samples,
  // 500 KiB, short enough but too big.
  limits.audioSeconds = 5;
  limits.audioSampleBytes = 256 << 10;
  struct Case {
    const char* name;
    std::string wav;
    bool loaded;
    const char* error;
  };
  const Case cases[] = {
      {"within both", testsupport::PcmWav8(8000, 1, 4), true, ""},
      {"too long", testsupport::PcmWav8(8000, 1, 6), false,
       "The WAV file declares 6.0 s of audio (187.5 KiB of samples once decoded); a clip may last at most 5 s and hold "
       "at most 256 KiB of samples."},
      {"too many samples", testsupport::PcmWav8(8000, 8, 2), false,
       "The WAV file declares 2.0 s of audio (500 KiB of samples once decoded); a clip may last at most 5 s and hold "
       "at "
       "most 256 KiB of samples."},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/a/" + std::to_string(k++) + ".wav";
    Serve(path, c.wav);
    MediaFetcher* f = FetchAudio(path);
    // Unlike a picture, a refused clip still arrives as an object, so loaded() tells success from
    // refusal, not a null check.
    ASSERT_NE(f->audio, nullptr);
    EXPECT_EQ(f->audio->loaded(), c.loaded);
    EXPECT_EQ(f->overLimit, !c.loaded);
    EXPECT_EQ(f->audio->overLimit(), !c.loaded);
    EXPECT_EQ(f->error, c.error);
  }
  // An answer that is no audio at all fails with an error but isn't counted as over a limit.
  Serve("/a/json", "{\"err_no\":502}");
  MediaFetcher* json = FetchAudio("/a/json");
  ASSERT_NE(json->audio, nullptr);
  EXPECT_FALSE(json->audio->loaded());
  EXPECT_FALSE(json->overLimit);
  EXPECT_FALSE(json->error.empty());
}

TEST_F(MediaRequestTest, AnOwnerThatGoesMidDecodeLeavesNothingHeld) {
  // Unfolds to 2048 x 2048 x 4 bytes, 16 MiB, so that the decode has real work to do when its
  // owner goes.
  Serve("/big.png", Png(2048));
  MediaFetcher* f = NewFetcher();
  f->Picture(Url("/big.png"));
  // The frame in which the answer is in starts the decode.
  ASSERT_TRUE(h.driver().UntilIo([&] { return Held() > 0; }, 500));
  // Takes the fetcher with it, so f must not be used from here on.
  h.engine().DestroyImmediate(&f->gameObject());
  // The bytes are checked only once no adopted decode remains and one more frame has run.
  ASSERT_TRUE(h.driver().UntilIo([&] { return h.engine().System<DecodeSystem>().adopted() == 0; }, 500));
  h.driver().Frame();
  EXPECT_EQ(Held(), 0u);
}
