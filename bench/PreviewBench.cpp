// Requests to the preview over one kept-alive connection, as the page sends
// the lines of a drag: a short POST /lines and a GET /scene. Prints how many
// lines a second one connection carries.

#include <app/preview/PreviewServer.h>
#include <bench/BenchTimes.h>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

// Times HTTP round trips to a preview server in the same process, one benchmark posting lines and
// one fetching the scene. Each benchmark call builds its own server, directory and client before
// the timed loop. A failed start leaves server and client null, so callers check server before
// using either. The main function turns the posting time into a rate.
struct PreviewOnLoopback {
  PreviewOnLoopback() {
    // The process id keeps concurrent runs apart; two instances alive in one process would share
    // the directory.
    dir = std::filesystem::temp_directory_path() / ("preview-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "index.html") << "<p>bench</p>";
    std::string error;
    server = app::PreviewServer::Start(0, dir.string(), &error);
    if (!server) return;
    server->PublishScene(R"({"frame":1})");
    client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);  // as browsers send
  }
  ~PreviewOnLoopback() {
    // The client goes first, closing its kept-alive connection before the server shuts down.
    client.reset();
    server.reset();
    std::filesystem::remove_all(dir);
  }
  std::string Keyed(const std::string& path) const { return path + "?key=" + server->key(); }

  std::filesystem::path dir;
  std::unique_ptr<app::PreviewServer> server;
  std::unique_ptr<httplib::Client> client;
};

void BM_PostLineKeptAlive(benchmark::State& state) {
  PreviewOnLoopback p;
  if (!p.server) return state.SkipWithError("the preview could not listen");
  const std::string path = p.Keyed("/lines");
  for (auto _ : state) {
    auto r = p.client->Post(path, R"({"touches":[{"id":0,"phase":"moved","x":10,"y":20}]})", "text/plain");
    if (!r || r->status != 200) return state.SkipWithError("a line was refused");
    // Taken every round, inside the timing, so posted lines don't pile up.
    p.server->TakePostedLines();
  }
}

void BM_GetSceneKeptAlive(benchmark::State& state) {
  PreviewOnLoopback p;
  if (!p.server) return state.SkipWithError("the preview could not listen");
  const std::string path = p.Keyed("/scene");
  for (auto _ : state) {
    auto r = p.client->Get(path);
    if (!r || r->status != 200) return state.SkipWithError("the scene was refused");
  }
}

}  // namespace

// Wall time counts the waiting for the server; it also adds the "/real_time" suffix main looks up.
BENCHMARK(BM_PostLineKeptAlive)->UseRealTime();
BENCHMARK(BM_GetSceneKeptAlive)->UseRealTime();

int main(int argc, char** argv) {
  std::map<std::string, double> times = benchsupport::RunBenchmarks(&argc, argv);
  // A benchmark filtered out reads as 0 here, which must not be divided by; 0.00005 s a post
  // prints 20000.
  if (times["BM_PostLineKeptAlive/real_time"] > 0)
    std::printf("lines a second over one kept-alive connection: %.0f\n", 1 / times["BM_PostLineKeptAlive/real_time"]);
  return 0;
}
