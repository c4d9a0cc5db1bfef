/*
 * Checks web requests sent from a routine against a simulated backend. Fetcher posts a form, waits
 * for the answer inside a coroutine and copies the result into its fields, where the tests read it
 * once done is set. Frames have to be driven for the routine to resume, so the tests wait through
 * UntilIo instead of blocking. The gate holds back the answers of /slow, which lets a test look at
 * requests that are surely still open.
 */
#include <gtest/gtest.h>

#include <tests/support/BackendFixture.h>
#include <tests/support/EngineHarness.h>
#include <tests/support/Gate.h>
#include <tests/support/TestClock.h>

#include <engine/core/Engine.h>
#include <engine/net/WebRequest.h>

using namespace engine;

namespace {

class Fetcher : public Component {
  VSTUDIO_COMPONENT(Fetcher)
 public:
  void Fetch(std::string url) { StartRoutine(Run(std::move(url))); }
  bool done = false, failed = false;
  long status = 0;
  std::string body, error;
  long resumedAtFrame = 0;

 private:
  // url is taken by value because the coroutine outlives the call that started it; a reference
  // could dangle after the wait.
  Routine Run(std::string url) {
    auto req = WebRequest::PostForm(url, {{"id", "房间 1"}, {"kind", "2"}});
    req.SetRequestHeader("Authorization-Token", "t0k");
    // The routine is suspended here until the request ends. There is no further wait below, so a
    // test that sees done also finds the other fields filled.
    co_await req.Send(engine());
    resumedAtFrame = engine().time().frameCount;
    done = true;
    failed = req.failed();
    status = req.status();
    body = req.text();
    error = req.error();
  }
};

class WebRequestTest : public testsupport::BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    sim.Route("POST", "/echo", [](const backend::Request& r) {
      return backend::Response{200, r.Header("Authorization-Token") + "|" + r.form.at("id") + "|" + r.form.at("kind")};
    });
    // Held until the test opens the gate, however long the frames take.
    sim.Route("POST", "/slow", [this](const backend::Request&) {
      slow.Pass();
      return backend::Response{200, "slow"};
    });
    sim.Route("POST", "/broken", [](const backend::Request&) { return backend::Response{500, "no"}; });
  }
  void TearDown() override {
    // The tests that abort a request never open the gate, so a handler may still be waiting in
    // Pass; it is released before the base class tears down.
    slow.Open();
    BackendFixture::TearDown();
  }
  Fetcher* NewFetcher(const std::string& name) { return h.engine().CreateObject(name)->AddComponent<Fetcher>(); }
  testsupport::Gate slow;
  testsupport::EngineHarness h{{}, testsupport::kFrameSeconds};
};

}  // namespace

TEST_F(WebRequestTest, RoutineResumesWithTheAnswerAfterTheFrameItEnded) {
  Fetcher* f = NewFetcher("f");
  long started = h.engine().time().frameCount;
  f->Fetch(Url("/echo"));
  ASSERT_TRUE(h.driver().UntilIo([&] { return f->done; }, 500));
  EXPECT_GT(f->resumedAtFrame, started);
  EXPECT_FALSE(f->failed);
  EXPECT_EQ(f->body, "t0k|房间 1|2");
}

TEST_F(WebRequestTest, HttpErrorAndRefusedPortAreBothFailuresToldApart) {
  Fetcher* a = NewFetcher("a");
  Fetcher* b = NewFetcher("b");
  a->Fetch(Url("/broken"));
  // A server that was started and stopped again leaves an address where nothing listens, so the
  // connection fails and the status stays 0.
  backend::Simulator closed;
  ASSERT_TRUE(closed.Start());
  std::string deadUrl = closed.BaseUrl() + "/x";
  closed.Stop();
  b->Fetch(deadUrl);
  ASSERT_TRUE(h.driver().UntilIo([&] { return a->done && b->done; }, 1000));
  EXPECT_TRUE(a->failed);
  EXPECT_EQ(a->status, 500);
  EXPECT_NE(a->error.find("500"), std::string::npos) << a->error;
  EXPECT_TRUE(b->failed);
  EXPECT_EQ(b->status, 0);
  EXPECT_FALSE(b->error.empty());
}

TEST_F(WebRequestTest, SlowRequestsRunSideBySideWhileFramesTick) {
  std::vector<Fetcher*> fs{NewFetcher("x"), NewFetcher("y"), NewFetcher("z")};
  for (auto* f : fs) f->Fetch(Url("/slow"));
  // Fetch runs the routine up to its wait at once, so the requests count as active before a frame
  // has passed.
  EXPECT_EQ(h.engine().http().Active(), 3u);
  // No frame waits for the server: a hundred frames pass at once.
  h.driver().Frames(100);
  EXPECT_FALSE(fs[0]->done);
  // All three are held by the server at once: they run together.
  ASSERT_TRUE(h.driver().UntilIo([&] { return slow.held() == 3; }, 5000));
  EXPECT_FALSE(fs[0]->done || fs[1]->done || fs[2]->done);
  slow.Open();
  ASSERT_TRUE(h.driver().UntilIo([&] { return fs[0]->done && fs[1]->done && fs[2]->done; }, 5000));
  for (auto* f : fs) EXPECT_EQ(f->body, "slow");
}

TEST_F(WebRequestTest, DestroyingTheOwnerAbortsTheRequest) {
  Fetcher* f = NewFetcher("gone");
  f->Fetch(Url("/slow"));
  h.driver().Frame();
  EXPECT_EQ(h.engine().http().Active(), 1u);
  h.engine().Destroy(h.engine().Find("gone"));
  h.driver().Frame();
  EXPECT_EQ(h.engine().http().Active(), 0u);
  EXPECT_EQ(h.engine().RoutineCount(), 0u);
}

TEST_F(WebRequestTest, DeactivatingTheOwnerAbortsTheRequest) {
  Fetcher* f = NewFetcher("hidden");
  f->Fetch(Url("/slow"));
  // No frame is needed here, unlike after Destroy in the test above: deactivating ends the request
  // at once.
  h.engine().Find("hidden")->SetActive(false);
  EXPECT_EQ(h.engine().http().Active(), 0u);
  EXPECT_FALSE(f->done);
}
