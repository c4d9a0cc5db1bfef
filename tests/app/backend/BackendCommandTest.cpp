// `vstudio backend` with faults from its command line, run as a process and
// asked over loopback.

#include <app/backend/FaultFlag.h>

#include <tests/support/ChildProcess.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

TEST(FaultFlag, ReadsEachKindAndRefusesWhatIsNotOne) {
  // The same struct takes both parses below, so the second one also shows that a parse starts from
  // a clean fault: the status of 503 has to be back at 0 once a text without a status is read.
  app::FaultFlag f;
  std::string error;
  ASSERT_TRUE(app::ParseFaultFlag("/files/a.png:status=503,delay=20,times=2", &f, &error)) << error;
  EXPECT_EQ(f.path, "/files/a.png");
  EXPECT_EQ(f.fault.status, 503);
  EXPECT_EQ(f.fault.delayMs, 20);
  EXPECT_EQ(f.fault.times, 2);
  EXPECT_FALSE(f.fault.dropConnection);
  ASSERT_TRUE(app::ParseFaultFlag("/files:drop,truncate=0", &f, &error)) << error;
  EXPECT_TRUE(f.fault.dropConnection);
  EXPECT_EQ(f.fault.truncateTo, 0);
  EXPECT_EQ(f.fault.status, 0);

  // Each pair holds a refused text and the middle part of its message. The numbers sit just
  // outside their range where they can: times=0 is one below 1 and delay=-1 one below 0.
  const std::pair<const char*, const char*> bad[] = {
      {"files:drop", "it starts with a path such as /files, followed by ':'"},
      {"/files", "it starts with a path such as /files, followed by ':'"},
      {"/files:", "it names no fault"},
      {"/files:slow=3", "'slow' is not a fault"},
      {"/files:status=700", "status takes a whole number from 100 to 599"},
      {"/files:status", "status takes a whole number from 100 to 599"},
      {"/files:times=0", "times takes a whole number from 1 to 1000000"},
      {"/files:delay=-1", "delay takes a whole number from 0 to 600000"},
      {"/files:drop=1", "drop takes no value"},
  };
  for (const auto& [text, why] : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(app::ParseFaultFlag(text, &f, &error));
    // The whole message is compared, so its opening, the quoted text and the closing reminder of
    // the form must stay the same for every refusal.
    EXPECT_EQ(error, std::string("--fault '") + text + "': " + why +
                         "; the form is PATH:status=CODE,delay=MS,drop,truncate=BYTES,times=N.");
  }
}

// Runs the backend as a child process on a port that the system picks, and learns that port from
// the first line it prints.
class Backend {
 public:
  explicit Backend(std::vector<std::string> extra) : process_(Args(std::move(extra))) {
    auto line = process_.ReadLine(30s);
    const std::string prefix = "listening on http://127.0.0.1:";
    // On a timeout or any other first line the port stays 0, which is why the tests assert a port
    // above 0 before they connect.
    if (line && line->starts_with(prefix)) port_ = std::stoi(line->substr(prefix.size()));
  }
  int port() const { return port_; }
  ChildProcess& process() { return process_; }

 private:
  // Static because it runs in the initializer list, before the process exists. The extra arguments
  // go after the fixed ones.
  static std::vector<std::string> Args(std::vector<std::string> extra) {
    std::vector<std::string> args = {
        VSTUDIO_EXE, "backend",           "--port",  "0",
        "--assets",  VSTUDIO_TEST_ASSETS, "--rooms", std::string(VSTUDIO_TEST_ASSETS) + "/backend/rooms.json"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  ChildProcess process_;
  int port_ = 0;
};

TEST(BackendCommand, FaultsFromTheCommandLineReachTheirPathsAndEachRequestIsLogged) {
  // Both spellings are used, the value as an argument of its own and joined by '='. With times=1
  // the first /health gets the 503 and the second is answered normally.
  Backend backend({"--fault", "/health:status=503,times=1", "--fault=/files/logo.png:truncate=10", "--fault",
                   "/gone:drop", "--log-requests"});
  ASSERT_GT(backend.port(), 0) << backend.process().Stderr();
  httplib::Client client("127.0.0.1", backend.port());
  client.set_read_timeout(10, 0);

  auto first = client.Get("/health");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 503);
  auto second = client.Get("/health");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 200);
  EXPECT_EQ(second->body, "ok");
  // The logo is served in full elsewhere; here the body stops after 10 bytes.
  auto logo = client.Get("/files/logo.png");
  // A body cut short may reach the client as a failed request or as a short body, and either is
  // accepted.
  EXPECT_TRUE(!logo || logo->body.size() <= 10u);
  // The fault was given for /gone, so this also shows that it covers paths below it.
  EXPECT_FALSE(client.Get("/gone/x"));

  // The log comes from another process, so the test waits for the line of the later request before
  // it looks for the earlier one.
  EXPECT_TRUE(backend.process().WaitForStderr("GET /health 200\n", 10s)) << backend.process().Stderr();
  const std::string& log = backend.process().Stderr();
  EXPECT_NE(log.find("GET /health 503\n"), std::string::npos) << log;
  EXPECT_LT(log.find("GET /health 503\n"), log.find("GET /health 200\n"));
}

TEST(BackendCommand, WithoutLogRequestsNothingIsLoggedAndABadFaultIsRefused) {
  {
    Backend quiet({});
    ASSERT_GT(quiet.port(), 0) << quiet.process().Stderr();
    httplib::Client client("127.0.0.1", quiet.port());
    ASSERT_TRUE(client.Get("/health"));
    quiet.process().Signal(SIGTERM);
    EXPECT_EQ(quiet.process().Wait(10s), 0);
    // The comparison is exact, so a logged line for the /health request above would fail it.
    EXPECT_EQ(quiet.process().Stderr(), "vstudio backend: stopped (SIGTERM)\n");
  }
  // 99 is one below the lowest status. The refusal must end the process with code 2 and leave
  // standard output empty.
  ChildProcess bad({VSTUDIO_EXE, "backend", "--fault", "/files:status=99"});
  EXPECT_EQ(bad.Wait(10s), 2);
  EXPECT_EQ(bad.Stderr(),
            "vstudio backend: --fault '/files:status=99': status takes a whole number from 100 to 599; the form is "
            "PATH:status=CODE,delay=MS,drop,truncate=BYTES,times=N.\n");
  EXPECT_EQ(bad.Lines().size(), 0u);

  ChildProcess help({VSTUDIO_EXE, "backend", "--help"});
  EXPECT_EQ(help.Wait(10s), 0);
  std::string text;
  for (const auto& line : help.Lines()) text += line + "\n";
  for (const char* option : {"--port N", "--rooms FILE", "--fault PATH:WHAT", "--log-requests"})
    EXPECT_NE(text.find(option), std::string::npos) << option;
}

}  // namespace
