#include <gtest/gtest.h>
#include <platform/log/Logger.h>

TEST(Logger, FansOutToEverySinkWithLevels) {
  platform::Logger log;
  auto a = std::make_shared<platform::CaptureSink>();
  auto b = std::make_shared<platform::CaptureSink>();
  log.AddSink(a);
  log.AddSink(b);
  log.Info("收到的roomId42");
  log.Error("下载失败");
  log.RemoveSink(b);
  log.Info("after");
  EXPECT_EQ(a->Texts(platform::LogLevel::Info), (std::vector<std::string>{"收到的roomId42", "after"}));
  EXPECT_EQ(a->Texts(platform::LogLevel::Error), (std::vector<std::string>{"下载失败"}));
  EXPECT_EQ(b->Lines().size(), 2u);
  EXPECT_TRUE(a->Contains("after"));
  EXPECT_FALSE(a->Contains("aft"));
  EXPECT_TRUE(a->ContainsSubstring("aft"));
}
