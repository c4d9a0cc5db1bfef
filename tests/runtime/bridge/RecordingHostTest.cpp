/*
 * Checks the recorder that takes the host's place in tests: it keeps each call as a method name
 * with its arguments, to be read back in order, filtered by method or counted. One test follows a
 * single thread through recording, querying and clearing; the other has several threads record
 * into one host and compares the totals.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <runtime/bridge/HostMethods.h>
#include <runtime/bridge/RecordingHost.h>

#include <thread>

namespace {

using runtime::HostCall;
using testing::ElementsAre;

TEST(RecordingHost, KeepsCallsInOrderAndFiltersByMethod) {
  runtime::RecordingHost host;
  runtime::HostActivity& activity = host;
  activity.Call(runtime::kUnityAndroidAwake, {runtime::kAwakeArgument});
  activity.Call(runtime::kUnityAppNotice, {"token不存在！！！"});
  activity.Call(runtime::kUnityGetExitAndroid, {});
  activity.Call(runtime::kUnityAppNotice, {"roomId不存在！！！"});

  // The expected names are spelled out instead of using the constants, so a changed constant fails
  // here.
  EXPECT_THAT(host.Calls(),
              ElementsAre(HostCall{"UnityAndroidAwake", {"移动端可以传地址啦"}},
                          HostCall{"UnityAppNotice", {"token不存在！！！"}}, HostCall{"UnityGetExitAndroid", {}},
                          HostCall{"UnityAppNotice", {"roomId不存在！！！"}}));
  EXPECT_THAT(host.CallsOf(runtime::kUnityAppNotice),
              ElementsAre(ElementsAre("token不存在！！！"), ElementsAre("roomId不存在！！！")));
  EXPECT_EQ(host.Count(runtime::kUnityAppNotice), 2u);
  EXPECT_EQ(host.Count(runtime::kUnityGetExitAndroid), 1u);
  EXPECT_EQ(host.Count(runtime::kUnity_Android_Share), 0u);
  // One letter short of a recorded name: the filter matches whole names, not prefixes.
  EXPECT_TRUE(host.CallsOf("UnityAppNotic").empty());

  host.Clear();
  EXPECT_TRUE(host.Calls().empty());
  activity.Call(runtime::kUnity_Android_Share, {runtime::kSharePYQ});
  EXPECT_THAT(host.Calls(), ElementsAre(HostCall{"Unity_Android_Share", {"PYQ"}}));
}

TEST(RecordingHost, TakesCallsFromSeveralThreads) {
  runtime::RecordingHost host;
  constexpr int kThreads = 4;
  constexpr int kCallsEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop changes it while threads run. Threads 1 and
    // 3 record "odd", giving 2 x 500 = 1000 of the 2000 calls.
    threads.emplace_back([&host, t] {
      for (int i = 0; i < kCallsEach; ++i) host.Call(t % 2 ? "odd" : "even", {std::to_string(i)});
    });
  }
  // All threads must finish before the totals are read.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(host.Calls().size(), static_cast<std::size_t>(kThreads * kCallsEach));
  EXPECT_EQ(host.Count("odd"), static_cast<std::size_t>(kThreads / 2 * kCallsEach));
}

}  // namespace
