/*
 * These tests hand JsonLinesHost the write end of a real pipe and judge it by the bytes that come
 * out at the other end. The read end is non-blocking, so a test can ask at any moment what has
 * already been written. The cases cover the exact form of a line and its escaping, several threads
 * sharing one host, and a reader that closes while calls still arrive.
 */
#include <app/host/JsonLinesHost.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Owns both descriptors for the length of a test. They stay at -1 if the pipe cannot be made, and
// the destructor skips them then.
class Pipe {
 public:
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read_ = fds[0];
      write_ = fds[1];
      // Only the test's end: the host writes as the program does, blocking.
      ::fcntl(read_, F_SETFL, O_NONBLOCK);
    }
  }
  ~Pipe() {
    CloseRead();
    if (write_ >= 0) ::close(write_);
  }
  int writeEnd() const { return write_; }
  // Resetting to -1 lets a test close the read end early: the destructor calls this again and must
  // not close a number the process may have reused.
  void CloseRead() {
    if (read_ >= 0) ::close(read_);
    read_ = -1;
  }
  // Returns on a timeout as well as on data, so callers must check their own condition again
  // afterwards.
  void WaitReadable(int timeoutMs) {
    pollfd fd{read_, POLLIN, 0};
    ::poll(&fd, 1, timeoutMs);
  }
  // What is in the pipe now, without waiting: the host must not buffer.
  std::string Available() {
    std::string data;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(read_, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<size_t>(n));
    return data;
  }

 private:
  int read_ = -1, write_ = -1;
};

// Gives the lines without their newlines: "a\nb\n" becomes "a" and "b", with start ending at 4,
// the size. Empty data gives no lines, and an unfinished last line is reported but not returned.
std::vector<std::string> SplitLines(const std::string& data) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = data.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(data.substr(start, nl - start));
  }
  EXPECT_EQ(start, data.size()) << "output ends in the middle of a line";
  return lines;
}

TEST(JsonLinesHost, EachCallIsOneLineOnTheWireAtOnce) {
  Pipe pipe;
  app::JsonLinesHost host(pipe.writeEnd());
  host.Call("UnityAndroidAwake", {"移动端可以传地址啦"});
  EXPECT_EQ(pipe.Available(), "{\"call\":\"UnityAndroidAwake\",\"args\":[\"移动端可以传地址啦\"]}\n");

  host.Call("UnityGetExitAndroid", {});
  // The newline inside the argument has to arrive escaped, or the split below would find three
  // lines instead of two.
  host.Call("UnityAppNotice", {"line\nbreak \"quoted\"", "\xff"});
  auto lines = SplitLines(pipe.Available());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], R"({"call":"UnityGetExitAndroid","args":[]})");
  auto second = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(second["call"], "UnityAppNotice");
  EXPECT_EQ(second["args"][0], "line\nbreak \"quoted\"");
  EXPECT_EQ(second["args"][1], "\xEF\xBF\xBD");  // invalid UTF-8 is replaced, never passed on
  EXPECT_FALSE(host.Broken());
}

TEST(JsonLinesHost, CallsFromSeveralThreadsNeverInterleave) {
  Pipe pipe;
  app::JsonLinesHost host(pipe.writeEnd());
  constexpr int kThreads = 4, kCalls = 50;
  std::string big(1000, 'x');  // 200 such lines overflow the pipe, so writers block midway
  std::atomic<int> finished = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) host.Call("Unity_Android_UpText", {std::to_string(t), big});
      // Counted only after a thread's last call has returned, so at kThreads every byte is already
      // in the pipe or in received.
      ++finished;
    });
  }
  // Drained meanwhile: the writers block on a full pipe, as on a slow host.
  std::string received;
  while (finished < kThreads) {
    pipe.WaitReadable(100);
    received += pipe.Available();
  }
  for (auto& thread : threads) thread.join();
  // Picks up what was written between the loop's last read and the last thread finishing.
  received += pipe.Available();
  auto lines = SplitLines(received);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kCalls));
  for (const auto& line : lines) {
    // With exceptions off, a mangled line gives a discarded value, so the failure can show the
    // start of that line.
    auto call = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(call.is_discarded()) << line.substr(0, 80);
    EXPECT_EQ(call["args"][1], big);
  }
}

TEST(JsonLinesHost, AReaderThatWentAwayBreaksTheHostOnce) {
  struct sigaction ignore {
  }, previous{};
  // The default action of SIGPIPE would end the whole test process on the first write. Ignored,
  // the write fails with an error the host can see.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);  // as `vstudio run` does
  Pipe pipe;
  auto capture = std::make_shared<platform::CaptureSink>();
  platform::Logger log;
  log.AddSink(capture);
  app::JsonLinesHost host(pipe.writeEnd(), &log);
  pipe.CloseRead();
  host.Call("UnityAndroidStart", {"Unity加载成功"});
  host.Call("UnityGetExitAndroid", {});
  ::sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_TRUE(host.Broken());
  // Two calls failed but one line is logged, and it names the first call.
  ASSERT_EQ(capture->Lines().size(), 1u);
  EXPECT_NE(capture->Lines()[0].text.find("UnityAndroidStart and later calls are dropped"), std::string::npos)
      << capture->Lines()[0].text;
}

}  // namespace
