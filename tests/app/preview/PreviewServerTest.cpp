/*
 * These tests start a PreviewServer on loopback with a small page folder and talk to it over HTTP.
 * Ordinary requests go through the httplib client; those whose exact bytes or connection matter go
 * through RawConnection. Scenes flow from PublishScene to clients, and posted lines wait in the
 * server until TakePostedLines collects them. Texture requests wait until the test calls
 * AnswerTextureRequests, so they need a second thread. Together the cases pin down who is
 * answered, with which headers, and how much the server will read.
 */
#include <app/preview/PreviewServer.h>

#include <tests/app/preview/RawConnection.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <future>

namespace {

using previewtest::GetRequest;
using previewtest::RawConnection;

// Gives each test a server of its own, with a new key, a new port and no scene or posted lines
// left from another test.
class PreviewServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The placeholder in the script's address is what the server has to replace with its key when
    // it serves the page.
    std::ofstream(dir.File("index.html")) << "<script src=\"preview.js?key=__PREVIEW_KEY__\"></script>";
    std::ofstream(dir.File("preview.js")) << "'use strict';";
    std::string error;
    // Port 0 lets the system choose a free port, so the tests must ask the server for the number.
    server = app::PreviewServer::Start(0, dir.Path(), &error);
    ASSERT_TRUE(server) << error;
    client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
  }
  // Joins with "?" or "&" as the path needs: "/scene" becomes "/scene?key=K", and "/scene?a=1"
  // becomes "/scene?a=1&key=K".
  std::string Keyed(const std::string& path) const {
    return path + (path.find('?') == std::string::npos ? "?" : "&") + "key=" + server->key();
  }

  // Extra headers must each end in "\r\n", because the blank line that ends the head follows them
  // directly.
  std::string Post(const std::string& path, const std::string& body, const std::string& headers = "") const {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
  }

  // Members are destroyed in reverse order, so the client goes first, then the server, and the
  // folder it serves from last.
  testsupport::TempDir dir;
  std::unique_ptr<app::PreviewServer> server;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(PreviewServerTest, EveryRequestNeedsTheKey) {
  EXPECT_EQ(server->Address(), "http://127.0.0.1:" + std::to_string(server->port()) + "/?key=" + server->key());
  EXPECT_EQ(server->key().size(), 32u);
  // With a scene in place a keyed request would get 200, so a 403 below can only come from the
  // key.
  server->PublishScene(R"({"frame":1})");
  for (const char* path :
       {"/", "/preview.js", "/scene", "/font", "/texture/1.png", "/events", "/scene?key=", "/scene?key=x"}) {
    auto r = client->Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 403) << path;
  }
  // Keys of the right length, wrong in one place, by parameter and by header.
  std::string wrongFirst = server->key(), wrongLast = server->key();
  // The replacement differs whatever the key holds: a leading '0' becomes '1', and any other
  // character becomes '0'.
  wrongFirst.front() = wrongFirst.front() == '0' ? '1' : '0';
  wrongLast.back() = wrongLast.back() == '0' ? '1' : '0';
  for (const std::string& wrong : {wrongFirst, wrongLast}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(client->Get("/scene?key=" + wrong)->status, 403);
    EXPECT_EQ(client->Get("/scene", httplib::Headers{{"X-Preview-Key", wrong}})->status, 403);
    EXPECT_EQ(client->Post("/lines?key=" + wrong, R"({"quit": true})", "text/plain")->status, 403);
  }
  auto posted = client->Post("/lines", R"({"quit": true})", "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 403);
  // The refused posts carried a valid line, so an empty queue shows they were dropped and not
  // merely answered with 403.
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

  // Empty lines and lines of spaces are dropped. Only "\n" ends a line, so the second one keeps
  // its "\r".
  auto posted = client->Post(Keyed("/lines"), "{\"a\":1}\n\n  \n{\"b\":2}\r\n", "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  EXPECT_EQ(server->TakePostedLines(), (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}\r"}));
  // Taking the lines also empties the queue, so no line is handed over twice.
  EXPECT_TRUE(server->TakePostedLines().empty());

  // The frame thread answers texture requests between frames; here the test thread is it.
  auto fetch = std::async(std::launch::async, [&] {
    // Each Get blocks until the loop below answers it, so running them on the test's own thread
    // would leave nobody to answer.
    httplib::Client c("127.0.0.1", server->port());
    auto known = c.Get(Keyed("/texture/7.png"));
    auto unknown = c.Get(Keyed("/texture/8.png"));
    return std::make_pair(known ? known->status : 0, unknown ? unknown->status : 0);
  });
  std::vector<long> asked;
  // Two RGBA pixels in 8 bytes, an opaque red and a half transparent blue, matching the width of 2
  // and height of 1 given below.
  auto pixels =
      std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 128});
  while (fetch.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    server->AnswerTextureRequests([&](long id) {
      asked.push_back(id);
      // Empty pixels mean there is no such texture, and the client gets 404.
      if (id != 7) return app::PreviewPixels{};
      // This shared pointer points at the bytes but shares ownership of the vector, so the pixels
      // live for as long as the server holds them.
      return app::PreviewPixels{2, 1, std::shared_ptr<const std::uint8_t>(pixels, pixels->data())};
    });
  }
  EXPECT_EQ(fetch.get(), std::make_pair(200, 404));
  // Each texture is asked for once, and 8 comes second because its request is sent only after 7
  // was answered.
  EXPECT_EQ(asked, (std::vector<long>{7, 8}));
}

TEST_F(PreviewServerTest, TheBackendOfTheCommandExamplesIsTheRuntimesAndNeedsTheKey) {
  server->SetBackendUrl("http://127.0.0.1:8123");
  auto answer = client->Get(Keyed("/backend"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, R"({"backend":"http://127.0.0.1:8123"})");
  auto keyless = client->Get("/backend");
  ASSERT_TRUE(keyless);
  EXPECT_NE(keyless->status, 200);
}

TEST_F(PreviewServerTest, OnlyRequestsForItsOwnAddressAreAnswered) {
  server->PublishScene(R"({"frame":1})");
  const std::string port = std::to_string(server->port());
  const std::string scene = Keyed("/scene");
  struct Case {
    std::string hostLines;
    int status;
  };
  // The key is right in every case, so the Host lines alone decide. The fifth case puts a 1 before
  // the port, turning 40000 into 140000, which a comparison of the last digits alone would let
  // through. The last two send no Host and two of them.
  const Case cases[] = {
      {"Host: 127.0.0.1:" + port + "\r\n", 200},
      {"Host: attacker.example:" + port + "\r\n", 403},  // a name rebound to 127.0.0.1
      {"Host: localhost:" + port + "\r\n", 403},
      {"Host: 127.0.0.1\r\n", 403},
      {"Host: 127.0.0.1:1" + port + "\r\n", 403},
      {"", 403},
      {"Host: 127.0.0.1:" + port + "\r\nHost: attacker.example\r\n", 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostLines);
    // The requests are written by hand because a normal client adds a Host line of its own, and
    // here it must be wrong, missing or doubled.
    RawConnection conn(server->port());
    ASSERT_TRUE(conn.Send("GET " + scene + " HTTP/1.1\r\n" + c.hostLines + "\r\n"));
    auto answer = conn.Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    // Checks both directions: the scene is in the body when the request is accepted, and no part
    // of it leaks into a refusal.
    EXPECT_EQ(answer->body.find("frame") != std::string::npos, c.status == 200);
  }
}

TEST_F(PreviewServerTest, EveryAnswerCarriesTheSecurityHeaders) {
  server->PublishScene(R"({"frame":1})");
  const int port = server->port();
  // The set mixes outcomes on purpose: pages and a scene that are served, a missing file, a
  // request without the key and a post. Headers set only on the successful path would fail here.
  const std::string requests[] = {
      GetRequest(port, Keyed("/")),      GetRequest(port, Keyed("/preview.js")),
      GetRequest(port, Keyed("/scene")), GetRequest(port, Keyed("/missing.js")),
      GetRequest(port, "/scene"),        Post(Keyed("/lines"), "{\"a\":1}\n"),
  };
  for (const std::string& request : requests) {
    SCOPED_TRACE(request.substr(0, request.find('\r')));
    RawConnection conn(port);
    ASSERT_TRUE(conn.Send(request));
    auto answer = conn.Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Header("Content-Security-Policy"),
              "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; font-src 'self'; "
              "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    EXPECT_EQ(answer->Header("X-Frame-Options"), "DENY");
    EXPECT_EQ(answer->Header("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(answer->Header("X-Content-Type-Options"), "nosniff");
    // Without this header a browser does not let scripts from other origins read the answer.
    EXPECT_EQ(answer->Header("Access-Control-Allow-Origin"), "<absent>");
  }
}

TEST_F(PreviewServerTest, AKeptAliveConnectionAnswersRequestAfterRequest) {
  server->PublishScene(R"({"frame":1})");
  RawConnection conn(server->port());
  constexpr int kRequests = 200;  // a drag of a few seconds
  int answered = 0;
  for (int i = 0; i < kRequests; ++i) {
    // Even rounds read the scene and odd ones post a line, so 200 requests leave 100 lines in the
    // queue.
    const bool post = i % 2 == 1;
    ASSERT_TRUE(conn.Send(post ? Post(Keyed("/lines"), "{\"i\":" + std::to_string(i) + "}\n")
                               : GetRequest(server->port(), Keyed("/scene"))))
        << i;
    auto answer = conn.Read();
    // Leaving the loop instead of failing at once lets the count below report how many requests
    // the connection survived.
    if (!answer || answer->status != 200) break;
    EXPECT_NE(answer->Header("Connection"), "close");
    ++answered;
  }
  EXPECT_EQ(answered, kRequests);
  EXPECT_EQ(server->TakePostedLines().size(), static_cast<std::size_t>(kRequests / 2));
  EXPECT_FALSE(conn.ClosedByPeer(std::chrono::milliseconds(0)));
}

TEST_F(PreviewServerTest, BodiesAreCappedInEveryEncodingAndCodingsRefused) {
  const int port = server->port();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string lines = "POST " + Keyed("/lines") + " HTTP/1.1\r\n" + host;
  {
    // In chunks, within the cap: taken, and the connection stays.
    RawConnection conn(port);
    // The chunks split the line in the middle, `{"a"` and then `:1}` with its newline, 4 bytes
    // each. It comes out whole only if the chunks are joined before the body is cut into lines.
    ASSERT_TRUE(conn.Send(lines + "Transfer-Encoding: chunked\r\n\r\n4\r\n{\"a\"\r\n4\r\n:1}\n\r\n0\r\n\r\n"));
    auto answer = conn.Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(server->TakePostedLines(), std::vector<std::string>{"{\"a\":1}"});
    // A second request on the same connection also shows that the first body was read to its very
    // end, since leftover bytes would be taken for the start of this one.
    ASSERT_TRUE(conn.Send(GetRequest(port, Keyed("/scene"))));
    auto next = conn.Read();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 503);  // no frame yet, but answered on the same connection
  }
  struct Case {
    const char* name;
    std::string head;
    int status;
  };
  const std::size_t cap = app::PreviewServer::kMaxPostBytes;
  // The status tells the reason apart: 413 for size, 415 for a compressed body, 501 for a transfer
  // coding other than plain chunks. 2^64 is one more than 64 bits can hold, so a parser that
  // wrapped around would read it as 0 and accept it.
  const Case cases[] = {
      {"chunks past the cap", lines + "Transfer-Encoding: chunked\r\n\r\n", 413},
      {"a length past the cap", lines + "Content-Length: " + std::to_string(cap + 1) + "\r\n\r\n", 413},
      {"a length of 2^64", lines + "Content-Length: 18446744073709551616\r\n\r\n", 413},
      {"gzip", lines + "Content-Encoding: gzip\r\nContent-Length: 100\r\n\r\n", 415},
      {"deflate in chunks", lines + "Content-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n\r\n", 415},
      {"a transfer coding", lines + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection conn(port);
    ASSERT_TRUE(conn.Send(c.head));
    // Chunks of 64 KiB up to four times the cap: the server stops taking them.
    const std::string chunk = "10000\r\n" + std::string(0x10000, '\n') + "\r\n";
    // The same chunks follow every head. Where a length was declared instead, their framing is
    // simply part of the body.
    std::size_t sent = 0;
    while (sent < 4 * cap && conn.Send(chunk, std::chrono::milliseconds(2000))) sent += chunk.size();
    auto answer = conn.Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    // The rest of a refused body is still on its way and could be mistaken for a new request, so
    // the connection has to end with the answer.
    EXPECT_EQ(answer->Header("Connection"), "close");
    EXPECT_TRUE(conn.ClosedByPeer(std::chrono::seconds(10)));
    EXPECT_LT(sent, 4 * cap);
    EXPECT_TRUE(server->TakePostedLines().empty());
  }
}

}  // namespace
