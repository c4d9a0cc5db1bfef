#pragma once
// What the benchmarks that run the program share: child processes with
// pipes, their memory and CPU figures from /proc, and the demo room served
// by `vstudio backend` from a temporary folder.

#include <platform/fs/FileSystem.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace benchsupport {

using Clock = std::chrono::steady_clock;

[[noreturn]] inline void Die(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
  std::exit(1);
}

inline double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Child {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
};

inline Child Spawn(const std::vector<std::string>& argv, bool pipes) {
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
inline void ReadLines(const Child& c, double timeoutSeconds, Done done) {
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

// Bundle-like bytes: half drawn at random, half runs of text, so deflate
// halves them as it does real bundles.
inline std::string BundleBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string data(size, '\0');
  for (std::size_t k = 0; k < size; ++k) data[k] = static_cast<char>((k / 48) % 2 ? rng() : 'a' + (k / 480) % 26);
  return data;
}

struct Room {
  std::string dir = platform::fs::MakeTempDir("vstudio-bench-room-");
  // VSTUDIO_BENCH_PROGRAM runs another build of the program, to compare two.
  std::string program = std::getenv("VSTUDIO_BENCH_PROGRAM") ? std::getenv("VSTUDIO_BENCH_PROGRAM") : VSTUDIO_PROGRAM;
  std::string backendUrl;
  Child backend;
  std::vector<std::string> urls;  // the three package archives
  std::string studioArchive;      // a copy of the studio package, for the inflate figures

  ~Room() {
    if (backend.pid > 0) {
      kill(backend.pid, SIGTERM);
      waitpid(backend.pid, nullptr, 0);
    }
    platform::fs::DeleteRecursive(dir);
  }
};

// Serves the demo room from `vstudio backend`, its studio package grown by
// `studioBytes` of bundle files, and fetches each package once.
inline void Prepare(Room& s, std::size_t studioBytes) {
  const std::string assets = VSTUDIO_SOURCE_DIR "/assets";
  std::error_code ec;
  std::filesystem::copy(assets + "/packages", s.dir + "/packages", std::filesystem::copy_options::recursive, ec);
  if (ec) Die("cannot copy the demo packages: " + ec.message());
  // The studio package carries the weight, in a few bundle files as studios do.
  constexpr int kParts = 4;
  for (int i = 0; i < kParts && studioBytes > 0; ++i)
    if (!platform::fs::WriteFile(s.dir + "/packages/studio/AssetBundles/scene" + std::to_string(i) + ".unity3d",
                                 BundleBytes(studioBytes / kParts, 7 + i)))
      Die("cannot write the studio bundles");
  nlohmann::json rooms;
  {
    std::ifstream in(assets + "/backend/rooms.json");
    rooms = nlohmann::json::parse(in);
  }
  for (auto& room : rooms["rooms"])
    for (auto& [key, value] : room["packages"].items()) value = s.dir + "/packages/" + key.substr(0, key.size() - 1);
  // The other files stay where they are; the rooms file moved.
  if (rooms.contains("files"))
    for (auto& [url, file] : rooms["files"].items()) file = assets + "/backend/" + file.get<std::string>();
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

// The host's first message: the launch JSON for the demo room, installing below `path`.
inline std::string ModelUrlLine(const std::string& path) {
  const nlohmann::json launch = {
      {"token", "demo-token"}, {"tokenLabel", "Authorization"}, {"roomId", "1001"}, {"path", path}};
  return nlohmann::json{{"object", "LoadScene"}, {"method", "Model_url"}, {"arg", launch.dump()}}.dump() + "\n";
}

inline void Send(const Child& c, const std::string& line) {
  if (write(c.in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) Die("cannot write to the runtime");
}

// Asks the runtime to stop and waits for it.
inline void Quit(Child& c) {
  const std::string quit = "{\"quit\":true}\n";
  (void)!write(c.in, quit.data(), quit.size());
  close(c.in);
  char sink[65536];
  for (int fd : {c.out, c.err}) {
    while (read(fd, sink, sizeof sink) > 0) {}
    close(fd);
  }
  waitpid(c.pid, nullptr, 0);
}

// Resident memory now, and the CPU time used so far (user + system).
inline long StatusKiB(const std::string& file, pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  return 0;
}
inline long PeakKiB(pid_t pid) { return StatusKiB("status", pid, "VmHWM:"); }
inline long RssKiB(pid_t pid) { return StatusKiB("status", pid, "VmRSS:"); }
// Resident memory with the pages of shared libraries split among the
// processes that map them, and what is the process's own.
inline long PssKiB(pid_t pid) { return StatusKiB("smaps_rollup", pid, "Pss:"); }
inline long PrivateKiB(pid_t pid) {
  return StatusKiB("smaps_rollup", pid, "Private_Clean:") + StatusKiB("smaps_rollup", pid, "Private_Dirty:");
}

inline double CpuSeconds(pid_t pid) {
  // The scheduler's nanoseconds on the CPU, summed over the live threads: the
  // tick counts of /proc/PID/stat are 10 ms coarse, as much as an idle
  // second's share.
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  unsigned long long nanos = 0;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long onCpu = 0;
    if (in >> onCpu) {
      nanos += onCpu;
      any = true;
    }
  }
  if (any) return static_cast<double>(nanos) / 1e9;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace benchsupport
