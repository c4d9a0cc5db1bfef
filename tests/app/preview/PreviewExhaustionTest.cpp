// The preview against clients that try to exhaust it before its key is
// checked: endless and compressed bodies, slow and idle connections, open
// event streams and parallel texture requests, each played against a preview
// and a runtime on loopback. The preview must keep answering a keyed client,
// the frames their rate, the process its memory and descriptors, and the
// studio must still start.

#include <app/preview/BoundedHttpServer.h>
#include <app/preview/Preview.h>
#include <app/protocol/HostProtocol.h>
#include <runtime/common/SceneNames.h>

#include <engine/snapshot/SceneSnapshot.h>
#include <platform/prefs/PrefStore.h>
#include <platform/zip/RawZip.h>
#include <tests/app/preview/RawConnection.h>
#include <tests/support/RuntimeHarness.h>
#include <tests/support/TestClock.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

namespace {

using previewtest::GetRequest;
using previewtest::RawAnswer;
using previewtest::RawConnection;
using testsupport::RuntimeHarness;
using namespace std::chrono_literals;

constexpr std::size_t kConnectionBound = app::BoundedHttpServer::Limits{}.maxConnections;
constexpr std::size_t kStreamBound = app::BoundedHttpServer::Limits{}.streamThreads;
// The largest case holds a 64 MiB texture and encodes it once; the sanitizer's
// quarantine keeps some freed memory too.
constexpr long long kMemoryBound = 512LL << 20;
constexpr double kFrameBound = testsupport::kFrameBoundSeconds;  // CPU time of the frame thread

long long PeakBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return 0;
}

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// The process may open only `extra` more descriptors while it lives.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(std::size_t extra) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_max, OpenDescriptors() + extra);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

// A gzip member of `mib` MiB of zeros, about a thousandth of that in size:
// the deflated entry of a zip bomb with a gzip header and trailer.
std::string GzipOfZeros(std::uint32_t mib) {
  const std::string zip = platform::BuildZeroBomb("z", mib);
  auto le32 = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(zip[at])) | std::uint32_t(std::uint8_t(zip[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(zip[at + 2])) << 16 | std::uint32_t(std::uint8_t(zip[at + 3])) << 24;
  };
  const std::uint32_t crc = le32(14), packed = le32(18), unpacked = le32(22);
  const std::size_t data = 30 + (le32(26) & 0xffff) + (le32(26) >> 16);
  std::string gz("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  gz += zip.substr(data, packed);
  for (std::uint32_t v : {crc, unpacked})
    for (int i = 0; i < 4; ++i) gz += static_cast<char>(v >> (8 * i) & 0xff);
  return gz;
}

struct Attack {
  RuntimeHarness& h;
  app::Preview& preview;
  std::vector<RawConnection> held;        // the attack's connections, open until the case ends
  std::vector<std::future<int>> clients;  // the attack's own requests, each giving its status
  std::shared_ptr<engine::Texture2D> texture;

  int port() { return preview.server().port(); }
  std::string Keyed(const std::string& path) { return path + "?key=" + preview.server().key(); }
  std::string Host() { return "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n"; }
};

struct AttackCase {
  const char* name;
  std::size_t connections;  // the attack's descriptors
  std::function<void(Attack&)> open;
  std::function<void(Attack&)> check;  // once the keyed client had its answer
};

// Sends `head`, then up to `limit` bytes of body in chunks of a MiB, for as
// long as the preview takes them; returns what it took.
std::size_t Pump(RawConnection& conn, const std::string& head, std::size_t limit, const std::string& chunk) {
  if (!conn.Send(head)) return 0;
  std::size_t sent = 0;
  while (sent < limit && conn.Send(chunk, 2s)) sent += chunk.size();
  return sent;
}

const AttackCase kCases[] = {
    {"a keyless chunked body claiming 1 GiB", 1,
     [](Attack& r) {
       r.held.emplace_back(r.port());
       const std::string head =
           "POST /lines HTTP/1.1\r\n" + r.Host() + "Transfer-Encoding: chunked\r\n\r\n40000000\r\n";
       const std::size_t sent = Pump(r.held.back(), head, 256 << 20, std::string(1 << 20, '\n'));
       EXPECT_LT(sent, 64u << 20) << "the body was read without the key";
     },
     [](Attack& r) {
       auto answer = r.held.back().Read();
       ASSERT_TRUE(answer);
       EXPECT_EQ(answer->status, 403);
       EXPECT_TRUE(r.held.back().ClosedByPeer(5s));
     }},
    {"a gzip body of 1 MiB unpacking to 1 GiB", 1,
     [](Attack& r) {
       const std::string body = GzipOfZeros(1024);
       r.held.emplace_back(r.port());
       r.held.back().Send("POST " + r.Keyed("/lines") + " HTTP/1.1\r\n" + r.Host() +
                          "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                          body);
     },
     [](Attack& r) {
       auto answer = r.held.back().Read();
       ASSERT_TRUE(answer);
       EXPECT_EQ(answer->status, 415);
     }},
    {"64 connections sending their heads slowly", 64,
     [](Attack& r) {
       for (int i = 0; i < 64; ++i) {
         r.held.emplace_back(r.port());
         r.held.back().Send("GET /scene HTTP/1.1\r\n" + r.Host() + "X-Slow: ");
       }
     },
     [](Attack& r) {
       // Answered while they still wait: not after the preview gave up on them.
       const auto open =
           std::count_if(r.held.begin(), r.held.end(), [](RawConnection& c) { return !c.ClosedByPeer(0ms); });
       EXPECT_GE(open, 60);
     }},
    {"1100 idle connections", 1100,
     [](Attack& r) {
       for (int i = 0; i < 1100; ++i) {
         r.held.emplace_back(r.port());
         ASSERT_TRUE(r.held.back().connected()) << i;
       }
     },
     [](Attack& r) {
       EXPECT_LE(r.preview.server().openConnections(), kConnectionBound);
       auto store = platform::PrefStore::Open(r.h.root() + "/more-prefs.db", *std::make_shared<platform::Logger>());
       ASSERT_TRUE(store);
       store->SetString("k", "v");
       EXPECT_EQ(store->GetString("k"), "v");
     }},
    {"20 open event streams", 20,
     [](Attack& r) {
       for (int i = 0; i < 20; ++i) {
         r.held.emplace_back(r.port());
         r.held.back().Send(GetRequest(r.port(), r.Keyed("/events")));
       }
     },
     [](Attack& r) {
       std::size_t streaming = 0, refused = 0;
       for (RawConnection& c : r.held) {
         auto answer = c.Read();
         ASSERT_TRUE(answer);
         streaming += answer->status == 200;
         refused += answer->status == 503;
       }
       EXPECT_EQ(streaming, kStreamBound);
       EXPECT_EQ(refused, 20 - kStreamBound);
     }},
    {"16 parallel requests for a 4096x4096 texture", 16,
     [](Attack& r) {
       r.texture = std::make_shared<engine::Texture2D>();
       r.texture->width = r.texture->height = 4096;
       r.texture->rgba.assign(4096u * 4096u * 4u, 0x80);
       const long id = r.h.engine().System<engine::SceneSnapshot>().textures().IdOf(r.texture);
       const std::string request = GetRequest(r.port(), r.Keyed("/texture/" + std::to_string(id) + ".png"));
       for (int i = 0; i < 16; ++i) {
         r.clients.push_back(std::async(std::launch::async, [port = r.port(), request] {
           RawConnection conn(port);
           auto answer = conn.Send(request) ? conn.Read(60s) : std::nullopt;
           return answer && answer->body.rfind("\x89PNG", 0) == 0 ? answer->status : 0;
         }));
       }
     },
     [](Attack& r) {
       for (auto& c : r.clients) EXPECT_EQ(c.get(), 200);
     }},
};

TEST(PreviewExhaustion, NoClientWithoutTheKeyOrWithManyConnectionsSilencesThePreviewOrTheRuntime) {
  const long long peakBefore = PeakBytes();
  for (const AttackCase& c : kCases) {
    SCOPED_TRACE(c.name);
    RuntimeHarness h;
    std::string error;
    auto preview = app::Preview::Start(0, VSTUDIO_TEST_ASSETS, &error);
    ASSERT_TRUE(preview) << error;
    ASSERT_TRUE(h.Start());
    // Room for the attack, the preview's own bound and the runtime's files and transfers.
    DescriptorLimit limit(c.connections + kConnectionBound + 200);
    Attack run{h, *preview, {}, {}, {}};
    double longest = 0;
    auto frame = [&] {
      const double start = testsupport::ThreadCpuSeconds();
      h.driver().Frame();
      preview->BetweenFrames(h.rt());
      longest = std::max(longest, testsupport::ThreadCpuSeconds() - start);
    };
    frame();
    c.open(run);

    auto keyed = std::async(std::launch::async, [&run] {
      RawConnection conn(run.port());
      std::optional<RawAnswer> answer =
          conn.Send(GetRequest(run.port(), run.Keyed("/scene"))) ? conn.Read() : std::nullopt;
      return answer ? answer->status : 0;
    });
    auto ready = [](auto& f) { return f.wait_for(0s) == std::future_status::ready; };
    while (!ready(keyed) || !std::all_of(run.clients.begin(), run.clients.end(), ready)) frame();
    EXPECT_EQ(keyed.get(), 200) << "a keyed client was not answered";
    c.check(run);
    EXPECT_LE(preview->server().openConnections(), kConnectionBound);

    h.Launch();
    EXPECT_TRUE(h.RunUntil(
        [&] {
          const double start = testsupport::ThreadCpuSeconds();
          preview->BetweenFrames(h.rt());
          longest = std::max(longest, testsupport::ThreadCpuSeconds() - start);
          return h.StudioActive();
        },
        1000))
        << h.log().Joined();
    EXPECT_LT(longest, kFrameBound) << longest * 1000 << " ms";
    EXPECT_LT(PeakBytes() - peakBefore, kMemoryBound) << (PeakBytes() - peakBefore) / (1 << 20) << " MiB";
  }
}

// A launch the page posts reaches the runtime, and its timeline shows it with
// the token masked.
TEST(PreviewTimeline, APostedLaunchIsDispatchedWithItsTokenMaskedOnTheTimeline) {
  RuntimeHarness h;
  std::string error;
  auto preview = app::Preview::Start(0, VSTUDIO_TEST_ASSETS, &error);
  ASSERT_TRUE(preview) << error;
  ASSERT_TRUE(h.Start());
  const int port = preview->server().port();
  const std::string key = preview->server().key();
  RawConnection events(port);
  ASSERT_TRUE(events.Send(GetRequest(port, "/events?key=" + key)));
  auto head = events.Read();
  ASSERT_TRUE(head);
  ASSERT_EQ(head->status, 200);

  const std::string line = app::FormatInboundMessage(runtime::kLoadSceneObject, "Model_url", h.LaunchParams().dump());
  ASSERT_NE(line.find(RuntimeHarness::kToken), std::string::npos);
  RawConnection page(port);
  ASSERT_TRUE(page.Send("POST /lines?key=" + key + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nContent-Length: " + std::to_string(line.size() + 1) + "\r\n\r\n" + line + "\n"));
  auto posted = page.Read();
  ASSERT_TRUE(posted);
  ASSERT_EQ(posted->status, 200);
  ASSERT_TRUE(h.RunUntil(
      [&] {
        preview->BetweenFrames(h.rt());
        return h.StudioActive();
      },
      1000))
      << h.log().Joined();
  ASSERT_TRUE(events.ReadUntil("Model_url"));
  ASSERT_TRUE(events.ReadUntil("\n\n"));
  const std::string& timeline = events.received();
  const std::string entry = timeline.substr(timeline.rfind("event: timeline", timeline.find("Model_url")));
  EXPECT_NE(entry.find("***"), std::string::npos) << entry;
  EXPECT_EQ(timeline.find(RuntimeHarness::kToken), std::string::npos);
  h.ExpectTokenNeverLogged();
}

}  // namespace
