#include <app/preview/PreviewServer.h>

#include <tests/support/TempDir.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <future>

namespace {

class PreviewServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir.File("index.html")) << "<script src=\"preview.js?key=__PREVIEW_KEY__\"></script>";
    std::ofstream(dir.File("preview.js")) << "'use strict';";
    std::string error;
    server = app::PreviewServer::Start(0, dir.Path(), &error);
    ASSERT_TRUE(server) << error;
    client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
  }
  std::string Keyed(const std::string& path) const {
    return path + (path.find('?') == std::string::npos ? "?" : "&") + "key=" + server->key();
  }

  testsupport::TempDir dir;
  std::unique_ptr<app::PreviewServer> server;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(PreviewServerTest, EveryRequestNeedsTheKey) {
  EXPECT_EQ(server->Address(), "http://127.0.0.1:" + std::to_string(server->port()) + "/?key=" + server->key());
  EXPECT_EQ(server->key().size(), 32u);
  server->PublishScene(R"({"frame":1})");
  for (const char* path : {"/", "/preview.js", "/scene", "/font", "/texture/1.png", "/scene?key=", "/scene?key=x"}) {
    auto r = client->Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 403) << path;
  }
  auto posted = client->Post("/lines", R"({"quit": true})", "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 403);
  EXPECT_TRUE(server->TakePostedLines().empty());
  httplib::Headers header{{"X-Preview-Key", server->key()}};
  auto byHeader = client->Get("/scene", header);
  ASSERT_TRUE(byHeader);
  EXPECT_EQ(byHeader->status, 200);
  EXPECT_EQ(byHeader->body, R"({"frame":1})");
}

TEST_F(PreviewServerTest, PageLinesAndTextures) {
  auto page = client->Get(Keyed("/"));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, "<script src=\"preview.js?key=" + server->key() + "\"></script>");  // its links carry the key
  auto missing = client->Get(Keyed("/other.js"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(client->Get(Keyed("/scene"))->status, 503);  // before the first frame

  auto posted = client->Post(Keyed("/lines"), "{\"a\":1}\n\n  \n{\"b\":2}\r\n", "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  EXPECT_EQ(server->TakePostedLines(), (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}\r"}));
  EXPECT_TRUE(server->TakePostedLines().empty());

  // The frame thread answers texture requests between frames; here the test thread is it.
  auto fetch = std::async(std::launch::async, [&] {
    httplib::Client c("127.0.0.1", server->port());
    auto known = c.Get(Keyed("/texture/7.png"));
    auto unknown = c.Get(Keyed("/texture/8.png"));
    return std::make_pair(known ? known->status : 0, unknown ? unknown->status : 0);
  });
  std::vector<long> asked;
  auto pixels = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 128});
  while (fetch.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    server->AnswerTextureRequests([&](long id) {
      asked.push_back(id);
      if (id != 7) return app::PreviewPixels{};
      return app::PreviewPixels{2, 1, std::shared_ptr<const std::uint8_t>(pixels, pixels->data())};
    });
  }
  EXPECT_EQ(fetch.get(), std::make_pair(200, 404));
  EXPECT_EQ(asked, (std::vector<long>{7, 8}));
}

}  // namespace
