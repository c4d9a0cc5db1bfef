/*
 * Checks the HTTP simulator from the outside, by sending it real requests over loopback. A test
 * adds routes or faults to the fixture's running simulator, sends requests through one client and
 * compares the answers, or reads the simulator's log of what arrived. Routes decide which handler
 * answers, while faults change or hold back the answer for their paths. The last test starts and
 * stops simulators of its own.
 */
#include <backend/Simulator.h>

#include <platform/http/HttpClient.h>
#include <tests/support/BackendFixture.h>
#include <tests/support/PollUntilDone.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using platform::HttpOutcome;
using testsupport::Fetch;

class SimulatorTest : public testsupport::BackendFixture {
 protected:
  // Sends a request without body or headers and returns the finished response, so calls in a row
  // reach the simulator one after another.
  platform::HttpResponse Send(const std::string& method, const std::string& path) {
    platform::HttpRequest req;
    req.method = method;
    req.url = Url(path);
    return Fetch(client, req);
  }

  // Shared by all requests of a test, which is what allows a connection to be used again.
  platform::HttpClient client;
};

platform::HttpRequest Get(std::string url) {
  platform::HttpRequest r;
  r.url = std::move(url);
  return r;
}

// The answer names the route that produced it: Echo("files") on GET /files/a gives "files GET
// /files/a". The tag is captured by value because the handler outlives this call.
backend::Handler Echo(std::string tag) {
  return [tag](const backend::Request& r) { return backend::Response{200, tag + " " + r.method + " " + r.path}; };
}

TEST_F(SimulatorTest, ServesOnLoopbackWithHealthAndNotFound) {
  EXPECT_GT(sim.Port(), 0);
  EXPECT_EQ(sim.BaseUrl(), "http://127.0.0.1:" + std::to_string(sim.Port()));
  auto health = Send("GET", "/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok");
  EXPECT_EQ(Send("GET", "/missing").status, 404);
  // The method is part of the route, so a known path with another method is answered as not found.
  EXPECT_EQ(Send("POST", "/health").status, 404);
}

TEST_F(SimulatorTest, ExactRoutesBeatPrefixesAndTheLongestPrefixWins) {
  // The shorter prefix is added first and still loses to the longer one, so for prefixes length
  // decides. The route added twice below shows that for the same method and path the later one
  // counts.
  sim.RoutePrefix("GET", "/files/", Echo("files"));
  sim.RoutePrefix("GET", "/files/big/", Echo("big"));
  sim.Route("GET", "/files/index.json", Echo("exact"));
  sim.Route("POST", "/api/login", Echo("login"));
  sim.Route("POST", "/api/login", Echo("login2"));  // replaces

  struct Case {
    std::string method, path;
    long status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"GET", "/files/a/b.zip", 200, "files GET /files/a/b.zip"},
      {"GET", "/files/big/c.zip", 200, "big GET /files/big/c.zip"},
      {"GET", "/files/index.json", 200, "exact GET /files/index.json"},
      {"POST", "/api/login", 200, "login2 POST /api/login"},
      {"GET", "/api/login", 404, "Not found"},
      {"GET", "/file", 404, "Not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    auto res = Send(c.method, c.path);
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.body, c.body);
  }
}

TEST_F(SimulatorTest, LogsRequestsWithFormFromQueryAndBody) {
  sim.Route("POST", "/form", [](const backend::Request& r) {
    return backend::Response{200, r.FormValue("name") + "|" + r.FormValue("q"), "text/plain"};
  });
  platform::HttpRequest req;
  req.method = "POST";
  // The query's q decodes to "你 1", with the plus as a space, and is then overridden. A name
  // without an equals sign is kept with an empty value.
  req.url = Url("/form?q=%E4%BD%A0+1&empty");
  req.headers = {{"X-Client-Id", "demo"}};
  // The charset after the media type must not keep the body from being read as a form.
  req.contentType = "application/x-www-form-urlencoded; charset=utf-8";
  req.body = "name=%E5%90%8D%20x&q=body";
  auto res = Fetch(client, req);
  EXPECT_EQ(res.body, "名 x|body");  // the body's fields override the query's

  auto seen = sim.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].headers.at("X-Client-Id"), "demo");
  EXPECT_EQ(seen[0].headers.count("REMOTE_ADDR"), 0u);
  EXPECT_EQ(seen[0].form, (std::map<std::string, std::string>{{"q", "body"}, {"empty", ""}, {"name", "名 x"}}));
  // The log keeps the body as it was sent, still percent-encoded, next to the decoded form.
  EXPECT_EQ(seen[0].body, req.body);
  sim.ClearRequests();
  EXPECT_TRUE(sim.Requests().empty());
}

// A polling client sends hundreds of requests a minute; each new connection
// costs both ends a handshake.
TEST_F(SimulatorTest, OneConnectionCarriesManyRequestsInARow) {
  constexpr int kRequests = 40;
  for (int i = 0; i < kRequests; ++i) ASSERT_EQ(Send("GET", "/health").status, 200) << i;
  auto seen = sim.Requests();
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kRequests));
  EXPECT_GT(seen[0].peerPort, 0);
  // The peer port is the client's end of the connection. A new connection would normally come from
  // another port, so one port for all 40 requests means one connection.
  for (int i = 1; i < kRequests; ++i) EXPECT_EQ(seen[i].peerPort, seen[0].peerPort) << "request " << i;
}

TEST_F(SimulatorTest, FaultsApplyToTheirPathAndRunOut) {
  sim.RoutePrefix("GET", "/", Echo("any"));
  sim.SetFault("/pkg", backend::Fault{.status = 503, .times = 2});
  sim.SetFault("/pkg/keep", backend::Fault{.status = 418});

  struct Case {
    std::string path;
    long status;
  };
  // The order matters, because the /pkg fault answers only twice. The first case uses it once.
  // /pkgs is not below /pkg, and /pkg/keep has its own fault, so neither uses it up. /pkg takes
  // the second, and the next /pkg/a.zip gets through with 200. The fault on /pkg/keep has no count
  // and is still there at the end.
  const std::vector<Case> cases = {
      {"/pkg/a.zip", 503}, {"/pkgs", 200}, {"/pkg/keep", 418}, {"/pkg", 503}, {"/pkg/a.zip", 200}, {"/pkg/keep/x", 418},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = Send("GET", c.path);
    EXPECT_EQ(res.status, c.status);
    if (c.status != 200) {
      EXPECT_EQ(res.body, "injected");
    }
  }
  sim.ClearFaults();
  EXPECT_EQ(Send("GET", "/pkg/keep").status, 200);
}

TEST_F(SimulatorTest, CutAndDroppedResponsesAreTransportErrors) {
  sim.Route("GET", "/data", [](const backend::Request&) { return backend::Response{200, std::string(5000, 'd')}; });
  sim.SetFault("/data", backend::Fault{.truncateTo = 100, .times = 1});
  auto cut = Send("GET", "/data");
  EXPECT_EQ(cut.outcome, HttpOutcome::TransportError);
  // The 100 bytes that arrived are kept even though the outcome is an error, so a caller must look
  // at the outcome before it uses the body.
  EXPECT_EQ(cut.body, std::string(100, 'd'));

  sim.SetFault("/data", backend::Fault{.dropConnection = true, .times = 1});
  auto dropped = Send("GET", "/data");
  EXPECT_EQ(dropped.outcome, HttpOutcome::TransportError);
  // The connection closes before any status line, so there is no status to report.
  EXPECT_EQ(dropped.status, 0);
  EXPECT_TRUE(dropped.body.empty());

  auto after = Send("GET", "/data");  // both faults used up
  EXPECT_EQ(after.outcome, HttpOutcome::Ok);
  EXPECT_EQ(after.body.size(), 5000u);
}

TEST_F(SimulatorTest, HandlerExceptionsBecomeServerErrors) {
  sim.Route("GET", "/throws", [](const backend::Request&) -> backend::Response { throw std::runtime_error("bad"); });
  auto res = Send("GET", "/throws");
  EXPECT_EQ(res.status, 500);
  EXPECT_EQ(res.body, "Handler failed: bad");
}

TEST_F(SimulatorTest, StopWakesDelayedRequests) {
  sim.SetFault("/slow", backend::Fault{.delayMs = 60000});
  auto t = client.Start(Get(Url("/slow")));
  // Waits until the request is in the log, so that Stop meets a request that has arrived and not
  // one still on its way.
  ASSERT_TRUE(testsupport::PollUntil(client, [&] { return !sim.Requests().empty(); }));
  ASSERT_EQ(sim.Requests().size(), 1u);
  sim.Stop();
  // A second Stop must do no harm.
  sim.Stop();
  // The request has to finish now and not after its delay of 60 seconds. How it ends is left open.
  EXPECT_TRUE(testsupport::PollUntilDone(client, {t}));
}

TEST(Simulator, RefusesAPortInUseAndCanRestart) {
  backend::Simulator first;
  ASSERT_TRUE(first.Start());
  backend::Simulator second;
  EXPECT_FALSE(second.Start(first.Port()));
  EXPECT_FALSE(first.Start());  // already running
  first.Stop();
  ASSERT_TRUE(first.Start());
  platform::HttpClient client;
  // The address is read again after the restart, since Start without a port may choose a different
  // one.
  EXPECT_EQ(Fetch(client, Get(first.BaseUrl() + "/health")).body, "ok");
}

}  // namespace
