/*
 * Runs the HTTP client against servers on this machine and checks what goes out on the wire, how
 * each kind of failure is reported and which limits stop a transfer. A test sets up routes or
 * faults on the simulator, starts a request through Fetch or Start, and compares the response with
 * the requests the simulator recorded. Transfers started directly need polling until they are
 * done. Where a server must hold its answer, a gate keeps the handler waiting until the test opens
 * it. The encoding tests need no server.
 */
#include <platform/http/HttpClient.h>

#include <tests/support/BackendFixture.h>
#include <tests/support/Gate.h>
#include <tests/support/PollUntilDone.h>
#include <tests/support/RawHttpCapture.h>
#include <tests/support/TempDir.h>

#include <platform/fs/FileSystem.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

namespace {

using platform::HttpClient;
using platform::HttpOutcome;
using platform::HttpRequest;
using testsupport::Fetch;
using testsupport::PollUntilDone;

// A loopback port that was free a moment ago and has nothing listening now.
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, which asks the system to choose a free one; getsockname then reads the
  // choice back. The socket never listens, so a connection to that port is refused.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Leaves the method at its default, which reaches the server as GET.
HttpRequest Get(std::string url) {
  HttpRequest r;
  r.url = std::move(url);
  return r;
}

class HttpClientTest : public testsupport::BackendFixture {
 protected:
  // Polls until the simulator has seen `count` requests, so a test can act
  // while they are held up server-side.
  bool WaitForRequests(size_t count) {
    return testsupport::PollUntil(client, [&] { return sim.Requests().size() >= count; });
  }

  // Opened before the simulator stops: a held handler may reach the gate
  // only after the test body is over.
  void TearDown() override {
    held.Open();
    BackendFixture::TearDown();
  }
  // Routes `path` to an answer that waits at `held`.
  void RouteHeld(const std::string& path) {
    // The handler uses this fixture from the server's side, so it must have finished before the
    // fixture goes away.
    sim.Route("GET", path, [this](const backend::Request&) {
      held.Pass();
      return backend::Response{200, "late"};
    });
  }

  HttpClient client;
  // Destroyed before the simulator in the base class, which is why TearDown has to let the waiting
  // handlers finish first.
  testsupport::Gate held;
};

TEST_F(HttpClientTest, PostSendsHeadersAndUtf8FormBodyAsGiven) {
  sim.Route("POST", "/login", [](const backend::Request&) { return backend::Response{200, R"({"code":0})"}; });
  HttpRequest req;
  req.method = "POST";
  req.url = Url("/login?from=app");
  req.headers = {{"Authorization-Token", "tok-123"}};
  req.contentType = "application/x-www-form-urlencoded";
  // The values hold characters with a meaning of their own in a form, such as &, =, + and %,
  // besides text outside ASCII, so a slip in the escaping would change the fields.
  req.body = platform::FormEncode({{"roomId", "42"}, {"nick", "小明 & 朋友"}, {"note", "a=b+c%"}});

  auto res = Fetch(client, req);
  ASSERT_EQ(res.outcome, HttpOutcome::Ok) << res.error;
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, R"({"code":0})");
  EXPECT_TRUE(res.error.empty());

  auto seen = sim.Requests();
  ASSERT_EQ(seen.size(), 1u);
  const auto& r = seen[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/login");
  EXPECT_EQ(r.headers.count("Authorization-Token"), 1u);
  // Asked for in lower case, since header names do not depend on case.
  EXPECT_EQ(r.Header("authorization-token"), "tok-123");
  EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
  // An Expect header would have the client wait for the server's go-ahead before it sends the
  // body. Header gives an empty string when there is none.
  EXPECT_EQ(r.Header("Expect"), "");
  EXPECT_EQ(r.body, req.body);
  // The simulator puts the query's fields and the body's fields in one map, so "from" out of the
  // address stands beside the posted ones.
  EXPECT_EQ(r.form, (std::map<std::string, std::string>{
                        {"from", "app"}, {"roomId", "42"}, {"nick", "小明 & 朋友"}, {"note", "a=b+c%"}}));
}

TEST(HttpClientHeaders, AHeaderWithAnEmptyOrBlankValueIsStillSent) {
  // Leading and trailing blanks of a header value carry no meaning in HTTP.
  const std::pair<std::string, std::string> cases[] = {{"", ""}, {" ", ""}, {" \t ", ""}, {"a b", " a b"}};
  // `line` is the text after the colon as it was sent: "a b" goes out with one space before it,
  // while blank values leave nothing there.
  for (const auto& [value, line] : cases) {
    SCOPED_TRACE("\"" + value + "\"");
    // A new server and client for each value, so the captured line belongs to this request.
    testsupport::RawHttpCapture server;
    HttpClient client;
    HttpRequest req = Get(server.BaseUrl() + "/getRoom");
    req.headers = {{"X-Studio-Token", value}};
    auto res = Fetch(client, req);
    EXPECT_EQ(res.outcome, HttpOutcome::Ok) << res.error;
    EXPECT_EQ(server.HeaderLine("X-Studio-Token"), line) << server.Head();
  }
}

TEST_F(HttpClientTest, OutcomesTellHttpErrorsFromTransportErrors) {
  sim.Route("GET", "/boom", [](const backend::Request&) { return backend::Response{500, R"({"msg":"down"})"}; });
  sim.Route("GET", "/big", [](const backend::Request&) { return backend::Response{200, std::string(1000, 'x')}; });
  sim.Route("GET", "/cut", [](const backend::Request&) { return backend::Response{200, "0123456789"}; });
  // The answer announces ten bytes but ends after four, which a client can tell from a complete
  // one.
  sim.SetFault("/cut", backend::Fault{.truncateTo = 4});
  sim.SetFault("/drop", backend::Fault{.dropConnection = true});
  sim.SetFault("/busy", backend::Fault{.status = 503});
  sim.Route("GET", "/bad", [](const backend::Request&) { return backend::Response{400, "bad"}; });
  sim.Route("GET", "/below", [](const backend::Request&) { return backend::Response{399, "below"}; });
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";

  struct Case {
    std::string name, url;
    HttpOutcome outcome;
    long status;
    std::string error;  // exact for HTTP errors, a part for transport errors
    std::string body;
  };
  // An HTTP error has a full answer, so status and body are kept; 400 is where failure begins. A
  // transport error can still carry a status: the cut body had its headers, so it reports 200 and
  // the four bytes that came. "onnect" lacks its first letter so that it matches either case.
  const std::vector<Case> cases = {
      {"ok", Url("/big"), HttpOutcome::Ok, 200, "", std::string(1000, 'x')},
      {"server error keeps body", Url("/boom"), HttpOutcome::HttpError, 500, "HTTP/1.1 500 Internal Server Error",
       R"({"msg":"down"})"},
      {"not found", Url("/nowhere"), HttpOutcome::HttpError, 404, "HTTP/1.1 404 Not Found", "Not found"},
      {"400 is the first failing status", Url("/bad"), HttpOutcome::HttpError, 400, "HTTP/1.1 400 Bad Request", "bad"},
      {"399 is no failure", Url("/below"), HttpOutcome::Ok, 399, "", "below"},
      {"injected status", Url("/busy"), HttpOutcome::HttpError, 503, "HTTP/1.1 503 Service Unavailable", "injected"},
      {"refused", refused, HttpOutcome::TransportError, 0, "onnect", ""},
      {"truncated body", Url("/cut"), HttpOutcome::TransportError, 200, "transfer closed", "0123"},
      {"dropped connection", Url("/drop"), HttpOutcome::TransportError, 0, "", ""},
      {"not http", "file:///etc/passwd", HttpOutcome::TransportError, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = Fetch(client, Get(c.url));
    EXPECT_EQ(res.outcome, c.outcome) << res.error;
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.body, c.body);
    if (c.outcome == HttpOutcome::HttpError) {
      EXPECT_EQ(res.error, c.error);
      EXPECT_TRUE(res.Failed());
    } else if (c.outcome == HttpOutcome::TransportError) {
      EXPECT_FALSE(res.error.empty());
      // An empty part is found in every text, so for those rows the check above, that there is
      // some error text, is the one that counts.
      EXPECT_NE(res.error.find(c.error), std::string::npos) << res.error;
    }
  }
  // Failed transfers must leave the client's list as finished ones do.
  EXPECT_EQ(client.Active(), 0u);
}

TEST_F(HttpClientTest, LineBreaksInHeadersAreRefusedUnsent) {
  struct Case {
    std::string name;
    // Gets a request that is in order and breaks one thing in it.
    std::function<void(HttpRequest&)> spoil;
  };
  const std::vector<Case> cases = {
      {"CR LF in value",
       [](HttpRequest& r) {
         r.headers = {{"X-Room", "1\r\nX-Admin: yes"}};
       }},
      {"LF in name",
       [](HttpRequest& r) {
         r.headers = {{"X-\nRoom", "1"}};
       }},
      {"CR in content type", [](HttpRequest& r) { r.contentType = "text/plain\rX-Admin: yes"; }},
      {"unknown method", [](HttpRequest& r) { r.method = "DELETE\r\n"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest req;
    req.method = "POST";
    req.url = Url("/health");
    c.spoil(req);
    // A refused request still yields a transfer that is not done and counts as active. The next
    // Poll delivers the failure, so callers handle it the same way as any other outcome.
    auto t = client.Start(req);
    EXPECT_FALSE(t->Done());
    EXPECT_EQ(client.Active(), 1u);
    client.Poll();
    ASSERT_TRUE(t->Done());
    EXPECT_EQ(t->Response().outcome, HttpOutcome::TransportError);
    EXPECT_FALSE(t->Response().error.empty());
    EXPECT_EQ(client.Active(), 0u);
  }
  // Looked at after all the cases: not one of the requests reached the server.
  EXPECT_TRUE(sim.Requests().empty());
}

TEST_F(HttpClientTest, SlowRequestsRunSideBySideWithoutBlockingPoll) {
  RouteHeld("/slow");

  std::vector<std::shared_ptr<platform::HttpTransfer>> transfers;
  // All three must wait at the gate together, so a client that sent its requests one after another
  // would not get past the check below.
  for (int i = 0; i < 3; ++i) transfers.push_back(client.Start(Get(Url("/slow?i=" + std::to_string(i)))));
  EXPECT_EQ(client.Active(), 3u);
  // The server holds all three at once, and Poll keeps returning meanwhile.
  ASSERT_TRUE(testsupport::PollUntil(client, [&] { return held.held() == 3; }));
  EXPECT_EQ(client.Active(), 3u);
  for (auto& t : transfers) EXPECT_FALSE(t->Done());

  held.Open();
  ASSERT_TRUE(PollUntilDone(client, transfers));
  for (auto& t : transfers) EXPECT_EQ(t->Response().body, "late");
  EXPECT_EQ(client.Active(), 0u);
}

TEST_F(HttpClientTest, CancelReleasesASlowRequestAtOnce) {
  RouteHeld("/slow");
  auto slow = client.Start(Get(Url("/slow")));
  auto other = client.Start(Get(Url("/health")));
  // Both requests have reached the server by now, so the cancel hits a transfer that is truly
  // under way.
  ASSERT_TRUE(WaitForRequests(2));

  client.Cancel(slow);
  // Cancel itself sets the response; no Poll comes in between.
  EXPECT_EQ(slow->Response().outcome, HttpOutcome::Cancelled);
  EXPECT_EQ(slow->Response().error, "Request aborted");
  EXPECT_TRUE(slow->Response().Failed());
  ASSERT_TRUE(PollUntilDone(client, {other}));
  EXPECT_EQ(other->Response().body, "ok");
  EXPECT_EQ(client.Active(), 0u);

  client.Cancel(other);  // already finished: stays as it was
  EXPECT_EQ(other->Response().outcome, HttpOutcome::Ok);
  // A later Poll must not replace the cancelled outcome with the late answer.
  client.Poll();
  EXPECT_EQ(slow->Response().outcome, HttpOutcome::Cancelled);
}

TEST_F(HttpClientTest, DestroyingTheClientAbortsWhatIsRunning) {
  RouteHeld("/slow");
  // Declared outside the block because the transfer and its response outlive the client.
  std::shared_ptr<platform::HttpTransfer> transfer;
  {
    HttpClient local;
    transfer = local.Start(Get(Url("/slow")));
    // One Poll gets the transfer going, so the destructor meets a running one.
    local.Poll();
  }
  EXPECT_EQ(transfer->Response().outcome, HttpOutcome::Cancelled);
}

TEST_F(HttpClientTest, WaitAllFinishesEveryTransfer) {
  auto a = client.Start(Get(Url("/health")));
  auto b = client.Start(Get(Url("/nowhere")));
  // A 404 is a finished transfer too, so waiting ends with an outcome for both.
  client.WaitAll(5000);
  EXPECT_EQ(a->Response().outcome, HttpOutcome::Ok);
  EXPECT_EQ(b->Response().outcome, HttpOutcome::HttpError);
  EXPECT_NE(a->Id(), b->Id());
}

TEST(HttpEncoding, FormEncodeEscapesEverythingButUnreserved) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> fields;
    std::string expected;
  };
  // A space becomes %20 and not +, and a real + becomes %2B, so the two stay apart. Text outside
  // ASCII is escaped byte by byte: two Chinese characters of three bytes each give six escapes. A
  // field with an empty value keeps its equals sign.
  const std::vector<Case> cases = {
      {{}, ""},
      {{{"a", "1"}, {"b", "x y"}}, "a=1&b=x%20y"},
      {{{"nick", "中文"}}, "nick=%E4%B8%AD%E6%96%87"},
      {{{"k&=", "a+b/c?d%"}}, "k%26%3D=a%2Bb%2Fc%3Fd%25"},
      {{{"safe", "AZaz09-_.~"}}, "safe=AZaz09-_.~"},
      {{{"empty", ""}}, "empty="},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::FormEncode(c.fields), c.expected);
}

TEST(HttpEncoding, EscapeUrlKeepsReservedAndExistingEscapes) {
  struct Case {
    std::string in, expected;
  };
  // A percent sign stays when two hex digits follow it, so an address that is already escaped is
  // not escaped twice. Otherwise it becomes %25: "%zz" gives "%25zz", "%4" gives "%254", and a
  // sign at the very end gives "%25".
  const std::vector<Case> cases = {
      {"http://h/a b.png", "http://h/a%20b.png"},
      {"http://h/图片/1.png", "http://h/%E5%9B%BE%E7%89%87/1.png"},
      {"http://h/a%20b%2Fc", "http://h/a%20b%2Fc"},
      {"http://u:p@h:8080/p;x?q=1&r=[2]#f!$'()*+,=", "http://u:p@h:8080/p;x?q=1&r=[2]#f!$'()*+,="},
      {"http://h/100%", "http://h/100%25"},
      {"http://h/%zz%4", "http://h/%25zz%254"},
      {"http://h/\"<>\\^`{|}", "http://h/%22%3C%3E%5C%5E%60%7B%7C%7D"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::EscapeUrl(c.in), c.expected) << c.in;
}

}  // namespace

namespace {

using platform::HttpClient;
using platform::HttpOutcome;
using platform::HttpRequest;
using testsupport::Fetch;

// Far above the longest transfer below, about 3 s, so the client's own limits decide the outcome
// and not this wait.
constexpr int kTransferCeilingMs = 30000;

// Bytes that show a piece at the wrong offset. The first term alone would repeat every 256 bytes;
// the second shifts it, so index 0 gives 0 and index 256 gives 1.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
  return s;
}

class HostileAnswerTest : public testsupport::BackendFixture {
 protected:
  std::string File(const std::string& name) const { return dir.File(name); }
  HttpClient client;
  testsupport::TempDir dir;
};

TEST_F(HostileAnswerTest, AnswersBeyondTheCapStopTheTransferWithAFailure) {
  sim.Route("GET", "/small", [](const backend::Request&) { return backend::Response{200, std::string(1000, 's')}; });
  sim.Route("GET", "/plain", [](const backend::Request&) { return backend::Response{200, std::string(300000, 'p')}; });
  // A chunked answer announces no length, so its size shows just while it is being received.
  sim.SetFault("/endless", backend::Fault{.endless = true});
  sim.SetFault("/oversized", backend::Fault{.oversize = 4LL << 30});  // announced, never made
  const struct {
    const char* name;
    const char* path;
    bool toFile;
    bool ok;
  } cases[] = {
      {"under the cap", "/small", false, true},
      {"endless chunked answer", "/endless", false, false},
      {"endless chunked answer into a file", "/endless", true, false},
      {"announced oversize", "/oversized", false, false},
      {"plain answer past the cap", "/plain", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest req;
    req.url = Url(c.path);
    // Lies between the small answer of 1000 bytes and the plain one of 300000.
    req.maxBodyBytes = 200000;
    if (c.toFile) req.bodyFile = File("body.bin");
    auto res = Fetch(client, req, kTransferCeilingMs);
    // Going past the cap is a transport error, even when the server answered 200.
    EXPECT_EQ(res.outcome, c.ok ? HttpOutcome::Ok : HttpOutcome::TransportError) << res.error;
    // Holds for the failed rows too: what lies beyond the cap is neither counted nor kept.
    EXPECT_LE(res.bodyBytes, req.maxBodyBytes);
    EXPECT_LE(res.body.size(), req.maxBodyBytes);
    if (!c.ok) {
      EXPECT_EQ(res.error, "The answer is larger than the limit of 200000 bytes; the transfer was stopped.");
      // A download stopped by the cap leaves no part behind, unlike the broken download with
      // `resume` set further down, which keeps its bytes.
      EXPECT_FALSE(std::filesystem::exists(File("body.bin")));
    }
  }
  EXPECT_EQ(client.Active(), 0u);
}

TEST_F(HostileAnswerTest, HeadersOfOurOwnNeverFollowARedirectToAnotherHost) {
  backend::Simulator other;
  ASSERT_TRUE(other.Start());
  other.Route("POST", "/grab", [](const backend::Request&) { return backend::Response{200, "grabbed"}; });
  other.Route("GET", "/grab", [](const backend::Request&) { return backend::Response{200, "grabbed"}; });
  // Echoes the token, so the body shows whether the header came along. The route takes POST alone,
  // so the redirect within the host must keep the method as well.
  sim.Route("POST", "/here", [](const backend::Request& r) {
    return backend::Response{200, "here " + r.Header("X-Token")};
  });
  sim.SetFault("/away", backend::Fault{.redirectTo = other.BaseUrl() + "/grab"});
  // A 303 tells the client to go on with GET, which is why /grab is routed for both methods.
  sim.SetFault("/away303", backend::Fault{.status = 303, .redirectTo = other.BaseUrl() + "/grab"});
  sim.SetFault("/near", backend::Fault{.redirectTo = sim.BaseUrl() + "/here"});
  sim.SetFault("/loop", backend::Fault{.redirectTo = sim.BaseUrl() + "/loop"});
  // The same host by another name is another origin too.
  sim.SetFault("/renamed", backend::Fault{.redirectTo = "http://localhost:" + std::to_string(sim.Port()) + "/here"});
  // Each row posts the same form; what differs is the redirect and whether a header of the
  // caller's is set. Without such a header a redirect to the other host is followed.
  const struct {
    const char* name;
    const char* path;
    bool withHeader;
    HttpOutcome outcome;
    const char* body;
    const char* error;
  } cases[] = {
      {"to another host", "/away", true, HttpOutcome::TransportError, "", "redirects to another host"},
      {"to another host with 303", "/away303", true, HttpOutcome::TransportError, "", "redirects to another host"},
      {"to another name of this host", "/renamed", true, HttpOutcome::TransportError, "", "redirects to another host"},
      {"within the host", "/near", true, HttpOutcome::Ok, "here secret-1", ""},
      {"round and round", "/loop", true, HttpOutcome::TransportError, "", "Too many redirects"},
      {"no header of our own", "/away", false, HttpOutcome::Ok, "grabbed", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One second server serves all the rows, so its record is emptied to speak of this row alone.
    other.ClearRequests();
    HttpRequest req;
    req.method = "POST";
    req.url = Url(c.path);
    req.body = "id=1";
    req.contentType = "application/x-www-form-urlencoded";
    if (c.withHeader) req.headers = {{"X-Token", "secret-1"}};
    auto res = Fetch(client, req, kTransferCeilingMs);
    EXPECT_EQ(res.outcome, c.outcome) << res.error;
    if (c.outcome == HttpOutcome::Ok) {
      EXPECT_EQ(res.body, c.body);
    }
    // Rows that succeed have an empty `error`, which is found in any text, so this says something
    // just for the failing ones.
    EXPECT_NE(res.error.find(c.error), std::string::npos) << res.error;
    for (const auto& r : other.Requests())
      for (const auto& [name, value] : r.headers) EXPECT_EQ(value.find("secret-1"), std::string::npos) << name;
    // Stricter than the search for the value: with a header set, the other host must not be
    // contacted at all.
    if (c.withHeader) {
      EXPECT_TRUE(other.Requests().empty());
    }
  }
}

TEST_F(HostileAnswerTest, ADownloadContinuesWhereTheLastAttemptStoppedWhenTheServerAllows) {
  const std::string content = Pattern(100000);
  sim.Route("GET", "/pkg.zip", [&](const backend::Request&) {
    return backend::Response{200, content, "application/zip"};
  });
  for (bool ranges : {true, false}) {
    SCOPED_TRACE(ranges ? "server honours ranges" : "server ignores ranges");
    const std::string file = File(ranges ? "a.download" : "b.download");
    sim.ClearRequests();
    // The fault applies once, so the first attempt breaks off after 40000 bytes and the next one
    // meets a working server.
    sim.SetFault("/pkg.zip", backend::Fault{.truncateTo = 40000, .times = 1});
    HttpRequest req;
    req.url = Url("/pkg.zip");
    req.bodyFile = file;
    req.resume = true;
    auto first = Fetch(client, req, kTransferCeilingMs);
    ASSERT_EQ(first.outcome, HttpOutcome::TransportError);
    // Compared inside EXPECT_TRUE, so a failure does not print tens of thousands of raw bytes.
    EXPECT_TRUE(platform::fs::ReadFile(file) == content.substr(0, 40000));  // kept for the next attempt

    if (!ranges) sim.SetFault("/pkg.zip", backend::Fault{.noRanges = true});
    auto second = Fetch(client, req, kTransferCeilingMs);
    ASSERT_EQ(second.outcome, HttpOutcome::Ok) << second.error;
    EXPECT_TRUE(platform::fs::ReadFile(file) == content);
    // Counts the whole body in both rounds: 40000 kept plus 60000 new, or all 100000 received
    // again.
    EXPECT_EQ(second.bodyBytes, content.size());
    // A server that ignores the range sends everything from the start. The kept part must then be
    // replaced and not added to, and the response reports 0.
    EXPECT_EQ(second.resumedFrom, ranges ? 40000u : 0u);
    auto seen = sim.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Header("Range"), "");
    // The client asks for the rest in both rounds; just the server's answer differs.
    EXPECT_EQ(seen[1].Header("Range"), "bytes=40000-");
    sim.ClearFaults();
  }
  // A complete file from an attempt whose end was never seen: fetched again.
  const std::string file = File("c.download");
  // The file already has all 100000 bytes, so there is no rest to ask for. The request must still
  // end well, with the content there once and not twice.
  ASSERT_TRUE(platform::fs::WriteFile(file, content));
  HttpRequest req;
  req.url = Url("/pkg.zip");
  req.bodyFile = file;
  req.resume = true;
  auto again = Fetch(client, req, kTransferCeilingMs);
  ASSERT_EQ(again.outcome, HttpOutcome::Ok) << again.error;
  EXPECT_TRUE(platform::fs::ReadFile(file) == content);
  // An error answer never lands in the file.
  req.url = Url("/missing.zip");
  // The request still names the complete file, so the body of the 404 would damage it if it were
  // written there.
  auto missing = Fetch(client, req, kTransferCeilingMs);
  EXPECT_EQ(missing.outcome, HttpOutcome::HttpError);
  EXPECT_TRUE(platform::fs::ReadFile(file) == content);
}

// One client sends request after request: none inherits the method, the
// headers, the body, the range or the file of one before it.
TEST_F(HostileAnswerTest, EachRequestOfAClientCarriesOnlyItsOwnSettings) {
  const std::string content = Pattern(100000);
  sim.Route("GET", "/pkg.zip", [&](const backend::Request&) {
    return backend::Response{200, content, "application/zip"};
  });
  sim.Route("POST", "/form", [](const backend::Request&) { return backend::Response{200, "posted"}; });
  sim.Route("GET", "/plain", [](const backend::Request&) { return backend::Response{200, "plain"}; });
  const std::string file = File("pkg.download");
  // Part of the file is there beforehand, so the first step has to send a range.
  ASSERT_TRUE(platform::fs::WriteFile(file, content.substr(0, 40000)));

  struct Step {
    HttpRequest request;
    const char* body;  // nullptr: into the file
    const char* method;
    const char* range;
    const char* token;
  };
  HttpRequest download = Get(Url("/pkg.zip"));
  download.bodyFile = file;
  download.resume = true;
  HttpRequest post = Get(Url("/form"));
  post.method = "POST";
  post.headers = {{"X-Token", "t1"}};
  post.contentType = "application/x-www-form-urlencoded";
  post.body = "a=1";
  HttpRequest withToken = Get(Url("/plain"));
  withToken.headers = {{"X-Token", "t2"}};
  // A plain GET follows each special request, because a setting left over from the one before
  // would show up there.
  const Step steps[] = {{download, nullptr, "GET", "bytes=40000-", ""},
                        {Get(Url("/plain")), "plain", "GET", "", ""},
                        {post, "posted", "POST", "", "t1"},
                        {Get(Url("/plain")), "plain", "GET", "", ""},
                        {withToken, "plain", "GET", "", "t2"},
                        {Get(Url("/plain")), "plain", "GET", "", ""}};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const Step& step = steps[i];
    // Leaves just this step's request in the record, so seen[0] below is the right one.
    sim.ClearRequests();
    auto res = Fetch(client, step.request, kTransferCeilingMs);
    ASSERT_EQ(res.outcome, HttpOutcome::Ok) << res.error;
    if (step.body) {
      EXPECT_EQ(res.body, step.body);
    }
    auto seen = sim.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, step.method);
    EXPECT_EQ(seen[0].Header("Range"), step.range);
    EXPECT_EQ(seen[0].Header("X-Token"), step.token);
    EXPECT_EQ(seen[0].body, std::string(step.method) == "POST" ? "a=1" : "");
    // Both sides are yes or no: the content type is present exactly when the step is a POST.
    EXPECT_EQ(seen[0].Header("Content-Type") != "", std::string(step.method) == "POST");
  }
  // Checked after the last step, so it also shows that no later answer was written into the
  // download.
  EXPECT_TRUE(platform::fs::ReadFile(file) == content);
}

TEST_F(HostileAnswerTest, ADownloadTellsHowMuchOfTheWholeBodyItHolds) {
  const std::string content = Pattern(300000);
  sim.Route("GET", "/pkg.zip", [&](const backend::Request&) {
    return backend::Response{200, content, "application/zip"};
  });
  const std::string file = File("p.download");
  ASSERT_TRUE(platform::fs::WriteFile(file, content.substr(0, 40000)));  // an earlier attempt's part
  std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
  HttpRequest req;
  req.url = Url("/pkg.zip");
  req.bodyFile = file;
  req.resume = true;
  // Keeps a reference to `told`, which therefore has to outlive the transfers that use this
  // request.
  req.onProgress = [&](std::uint64_t received, std::uint64_t total) { told.push_back({received, total}); };
  auto got = Fetch(client, req, kTransferCeilingMs);
  ASSERT_EQ(got.outcome, HttpOutcome::Ok) << got.error;
  ASSERT_FALSE(told.empty());
  // Progress starts from the 40000 bytes on disk, so the first report already includes them and at
  // least one new byte.
  EXPECT_GT(told.front().first, 40000u);  // the kept part counts
  EXPECT_EQ(told.back(), std::make_pair(std::uint64_t{300000}, std::uint64_t{300000}));
  for (std::size_t i = 0; i < told.size(); ++i) {
    // The total is that of the whole body, 300000, and not of the 260000 bytes this request still
    // fetches.
    EXPECT_EQ(told[i].second, 300000u) << i;
    if (i > 0) {
      // Each report must go beyond the last one, so a repeated number fails as well.
      EXPECT_GT(told[i].first, told[i - 1].first) << i;
    }
  }
  // An error answer is no progress of the download.
  told.clear();
  // The callback stays set on the request, so the bytes of the 404's body could be reported if
  // they counted.
  req.url = Url("/missing.zip");
  EXPECT_EQ(Fetch(client, req, kTransferCeilingMs).outcome, HttpOutcome::HttpError);
  EXPECT_TRUE(told.empty());
}

TEST_F(HostileAnswerTest, AStalledTransferFailsWhileASlowOneGetsThere) {
  const std::string content = Pattern(30000);
  sim.Route("GET", "/slow", [&](const backend::Request&) { return backend::Response{200, content}; });
  sim.Route("GET", "/stalled", [&](const backend::Request&) { return backend::Response{200, content}; });
  // About 3 s of transfer: longer than the stall window, at forty times its rate.
  sim.SetFault("/slow", backend::Fault{.bytesPerSecond = 10000});
  sim.SetFault("/stalled", backend::Fault{.stallAfter = 1000});
  for (const char* path : {"/slow", "/stalled"}) {
    SCOPED_TRACE(path);
    HttpRequest req;
    req.url = Url(path);
    // With 0 here the slow transfer may take its 3 s, so the stall rule alone decides.
    req.timeoutMs = 0;
    req.stallSeconds = 2;
    // Together with the line above: a transfer fails once it stays below 250 bytes a second for 2
    // seconds. The stalled one stops after 1000 bytes and drops to nothing, while the slow one
    // keeps to about 10000.
    req.stallBytesPerSecond = 250;
    auto res = Fetch(client, req, kTransferCeilingMs);
    if (std::string(path) == "/slow") {
      EXPECT_EQ(res.outcome, HttpOutcome::Ok) << res.error;
      EXPECT_TRUE(res.body == content);
    } else {
      EXPECT_EQ(res.outcome, HttpOutcome::TransportError);
      EXPECT_NE(res.error.find("too slow"), std::string::npos) << res.error;
    }
  }
}

}  // namespace
