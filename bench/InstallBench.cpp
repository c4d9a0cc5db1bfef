// Installing a room's three packages: the runtime (`vstudio run`) against
// `curl` + `unzip` of the same archives side by side, both fetching from the
// backend simulator (`vstudio backend`) on loopback, in alternating runs.
// The runtime's time runs from the Model_url line to its third "unpacked"
// log line (each is written once the version folder is in place). Then the
// inflate throughput of the unpacker against zlib's raw inflate of the same
// deflated bytes, the limit for deflated packages.
//
//   bench_InstallBench [RUNS] [STUDIO_MB]      defaults: 5 runs, 64 MB unpacked

#include <runtime/bootstrap/PackageUnpacker.h>

#include <platform/fs/FileSystem.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "bench_InstallBench: %s\n", why.c_str());
  std::exit(1);
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Child {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
};

Child Spawn(const std::vector<std::string>& argv, bool pipes) {
  int in[2], out[2], err[2];
  if (pipes && (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)) Die("pipe failed");
  Child c;
  c.pid = fork();
  if (c.pid < 0) Die("fork failed");
  if (c.pid == 0) {
    if (pipes) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pipes) {
    close(in[0]);
    close(out[1]);
    close(err[1]);
    c.in = in[1];
    c.out = out[0];
    c.err = err[0];
  }
  return c;
}

// Reads lines from the child's stdout and stderr until `done` says so.
template <typename Done>
void ReadLines(const Child& c, double timeoutSeconds, Done done) {
  std::string buffers[2];
  const auto until = Clock::now() + std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
  for (;;) {
    pollfd fds[2] = {{c.out, POLLIN, 0}, {c.err, POLLIN, 0}};
    const int waitMs = static_cast<int>(std::max<double>(0, Seconds(Clock::now(), until) * 1000));
    if (poll(fds, 2, std::min(waitMs, 100)) < 0) Die("poll failed");
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char chunk[65536];
      const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n <= 0) Die("the runtime ended early");
      buffers[i].append(chunk, static_cast<std::size_t>(n));
      for (std::size_t nl; (nl = buffers[i].find('\n')) != std::string::npos;) {
        const std::string line = buffers[i].substr(0, nl);
        buffers[i].erase(0, nl + 1);
        if (done(i == 0, line)) return;
      }
    }
    if (Clock::now() > until) Die("timed out waiting for the runtime");
  }
}

long PeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

struct Run {
  double seconds;
  double peakMiB;
};

// Bundle-like bytes: half drawn at random, half runs of text, so deflate
// halves them as it does real bundles.
std::string BundleBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string data(size, '\0');
  for (std::size_t k = 0; k < size; ++k) data[k] = static_cast<char>((k / 48) % 2 ? rng() : 'a' + (k / 480) % 26);
  return data;
}

struct Setup {
  std::string dir = platform::fs::MakeTempDir("vstudio-install-bench-");
  std::string program;
  std::string backendUrl;
  Child backend;
  std::vector<std::string> urls;  // the three package archives
  std::string studioArchive;      // a copy of the studio package, for the inflate figures

  ~Setup() {
    if (backend.pid > 0) {
      kill(backend.pid, SIGTERM);
      waitpid(backend.pid, nullptr, 0);
    }
    platform::fs::DeleteRecursive(dir);
  }
};

void Prepare(Setup& s, std::size_t studioBytes) {
  const std::string assets = VSTUDIO_SOURCE_DIR "/assets";
  std::error_code ec;
  std::filesystem::copy(assets + "/packages", s.dir + "/packages", std::filesystem::copy_options::recursive, ec);
  if (ec) Die("cannot copy the demo packages: " + ec.message());
  // The studio package carries the weight, in a few bundle files as studios do.
  constexpr int kParts = 4;
  for (int i = 0; i < kParts; ++i)
    if (!platform::fs::WriteFile(s.dir + "/packages/studio/AssetBundles/scene" + std::to_string(i) + ".unity3d",
                                 BundleBytes(studioBytes / kParts, 7 + i)))
      Die("cannot write the studio bundles");
  nlohmann::json rooms;
  {
    std::ifstream in(assets + "/backend/rooms.json");
    rooms = nlohmann::json::parse(in);
  }
  for (auto& [key, value] : rooms["rooms"][0]["packages"].items()) {
    std::string kind = key.substr(0, key.size() - 1);
    value = s.dir + "/packages/" + kind;
  }
  std::ofstream(s.dir + "/rooms.json") << rooms.dump(2);

  s.backend = Spawn({s.program, "backend", "--port", "0", "--rooms", s.dir + "/rooms.json"}, true);
  ReadLines(s.backend, 30, [&](bool out, const std::string& line) {
    if (!out || line.rfind("listening on ", 0) != 0) return false;
    s.backendUrl = line.substr(13);
    return true;
  });
  for (const char* id : {"studio/", "host/", "action/"})
    s.urls.push_back(s.backendUrl + "/H5/static/VRWeb/StreamingAssets/unreal/" + id +
                     "AssetBundles/Android/AssetBundles.zip");
  // The simulator builds each archive at its first request; that is not ours to time.
  s.studioArchive = s.dir + "/studio.zip";
  for (std::size_t i = 0; i < s.urls.size(); ++i) {
    Child c = Spawn({"curl", "-sSf", "-o", i == 0 ? s.studioArchive : "/dev/null", s.urls[i]}, false);
    int status = 0;
    waitpid(c.pid, &status, 0);
    if (status != 0) Die("curl could not fetch " + s.urls[i]);
  }
}

Run RunRuntime(Setup& s, int n) {
  const std::string root = s.dir + "/runtime" + std::to_string(n);
  Child c = Spawn({s.program, "run", "--backend", s.backendUrl, "--data-dir", root + "/data"}, true);
  ReadLines(c, 30, [](bool out, const std::string& line) {
    return out && line.find("UnityAndroidAwake") != std::string::npos;
  });
  const nlohmann::json launch = {{"token", "demo-token"}, {"tokenLabel", "Authorization"}, {"roomId", "1001"},
                                 {"path", root + "/device"}};
  const std::string line =
      nlohmann::json{{"object", "LoadScene"}, {"method", "Model_url"}, {"arg", launch.dump()}}.dump() + "\n";
  const auto start = Clock::now();
  if (write(c.in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) Die("write failed");
  int unpacked = 0;
  static const bool trace = std::getenv("VSTUDIO_BENCH_TRACE") != nullptr;
  ReadLines(c, 120, [&](bool out, const std::string& text) {
    if (trace) std::printf("  %.3f %s\n", Seconds(start, Clock::now()), text.substr(0, 120).c_str());
    if (!out && text.find("解压失败") != std::string::npos) Die("the runtime failed to unpack: " + text);
    if (!out && text.find("下载失败") != std::string::npos) Die("the runtime failed to download: " + text);
    return !out && text.find("解压成功！！！True") != std::string::npos && ++unpacked == 3;
  });
  const Run run{Seconds(start, Clock::now()), PeakKiB(c.pid) / 1024.0};
  const std::string quit = "{\"quit\":true}\n";
  (void)!write(c.in, quit.data(), quit.size());
  close(c.in);
  char sink[65536];
  for (int fd : {c.out, c.err}) {
    while (read(fd, sink, sizeof sink) > 0) {
    }
    close(fd);
  }
  waitpid(c.pid, nullptr, 0);
  platform::fs::DeleteRecursive(root);
  return run;
}

Run RunCurlUnzip(Setup& s, int n) {
  const std::string root = s.dir + "/shell" + std::to_string(n);
  std::string script = "set -e; ";
  for (std::size_t i = 0; i < s.urls.size(); ++i) {
    const std::string k = root + "/" + std::to_string(i);
    script += "(curl -sSf --create-dirs -o '" + k + ".zip' '" + s.urls[i] + "' && unzip -q -o '" + k + ".zip' -d '" +
              k + "') & p" + std::to_string(i) + "=$!; ";
  }
  script += "wait $p0; wait $p1; wait $p2";
  const auto start = Clock::now();
  Child c = Spawn({"bash", "-c", script}, false);
  int status = 0;
  rusage usage{};
  if (wait4(c.pid, &status, 0, &usage) < 0 || status != 0) Die("curl + unzip failed");
  const Run run{Seconds(start, Clock::now()), usage.ru_maxrss / 1024.0};
  platform::fs::DeleteRecursive(root);
  return run;
}

// The deflated entries of an archive, read straight from its local headers.
std::vector<std::pair<std::string, std::size_t>> DeflatedEntries(const std::string& zip) {
  std::vector<std::pair<std::string, std::size_t>> out;
  auto u16 = [&](std::size_t at) { return std::size_t(std::uint8_t(zip[at])) | std::size_t(std::uint8_t(zip[at + 1])) << 8; };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  for (std::size_t at = 0; at + 30 <= zip.size() && u32(at) == 0x04034b50;) {
    const std::size_t method = u16(at + 8), packed = u32(at + 18), size = u32(at + 22);
    if (u16(at + 6) & 8) Die("the archive puts sizes after its entries");
    const std::size_t data = at + 30 + u16(at + 26) + u16(at + 28);
    if (method == 8) out.emplace_back(zip.substr(data, packed), size);
    at = data + packed;
  }
  return out;
}

double ZlibInflateSeconds(const std::vector<std::pair<std::string, std::size_t>>& entries) {
  std::vector<unsigned char> buffer(256 * 1024);
  const auto start = Clock::now();
  for (const auto& [packed, size] : entries) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) Die("inflateInit2 failed");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    std::size_t total = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      rc = inflate(&z, Z_NO_FLUSH);
      total += buffer.size() - z.avail_out;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END || total != size) Die("zlib could not inflate an entry");
  }
  return Seconds(start, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::size_t studioMB = argc > 2 ? std::max(1, std::atoi(argv[2])) : 64;
  Setup s;
  s.program = VSTUDIO_PROGRAM;
  Prepare(s, studioMB << 20);
  const auto archiveMiB = static_cast<double>(platform::fs::ReadFile(s.studioArchive).value_or("").size()) / (1 << 20);
  std::printf("studio package: %.1f MiB archive, %zu MiB unpacked; host and action packages: a few KiB\n", archiveMiB,
              studioMB);

  std::vector<double> ratios, ours, peers, ourPeaks, peerPeaks;
  for (int i = 0; i < runs; ++i) {
    // Alternating, so drift on a shared machine hits both alike.
    const Run a = i % 2 ? RunCurlUnzip(s, i) : RunRuntime(s, i);
    const Run b = i % 2 ? RunRuntime(s, i) : RunCurlUnzip(s, i);
    const Run& runtime = i % 2 ? b : a;
    const Run& shell = i % 2 ? a : b;
    std::printf("run %d: runtime %.3f s (peak %.1f MiB), curl + unzip %.3f s (peak %.1f MiB)\n", i + 1,
                runtime.seconds, runtime.peakMiB, shell.seconds, shell.peakMiB);
    ratios.push_back(runtime.seconds / shell.seconds);
    ours.push_back(runtime.seconds);
    peers.push_back(shell.seconds);
    ourPeaks.push_back(runtime.peakMiB);
    peerPeaks.push_back(shell.peakMiB);
  }

  // Inflate alone: the unpacker writing the studio package against zlib
  // inflating the same bytes into a buffer.
  const auto entries = DeflatedEntries(platform::fs::ReadFile(s.studioArchive).value_or(""));
  std::vector<double> unpack, inflate;
  for (int i = 0; i < runs; ++i) {
    const std::string target = s.dir + "/inflate";
    const auto start = Clock::now();
    auto r = runtime::UnpackArchive(runtime::UnpackSource{{}, s.studioArchive}, target, "");
    unpack.push_back(Seconds(start, Clock::now()));
    if (!r.ok) Die(r.error);
    platform::fs::DeleteRecursive(target);
    inflate.push_back(ZlibInflateSeconds(entries));
  }
  std::printf("inflate: unpacker %.0f MiB/s, zlib raw inflate %.0f MiB/s; unpacker time / zlib time: %.2f\n",
              studioMB / Median(unpack), studioMB / Median(inflate), Median(unpack) / Median(inflate));

  const double peakGoal = archiveMiB + 32;
  std::printf("install: runtime %.3f s, curl + unzip %.3f s (medians); peaks: runtime %.1f MiB, curl + unzip %.1f MiB\n",
              Median(ours), Median(peers), Median(ourPeaks), Median(peerPeaks));
  std::printf("install time / curl + unzip: %.2f (goal <= 1.00); runtime peak %.1f MiB (goal < %.1f MiB)\n",
              Median(ratios), *std::max_element(ourPeaks.begin(), ourPeaks.end()), peakGoal);
  return 0;
}
