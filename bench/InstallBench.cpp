// Installing a room's three packages: the runtime (`vstudio run`) against
// `curl` + `unzip` of the same archives side by side, both fetching from the
// backend simulator (`vstudio backend`) on loopback, in alternating runs.
// The runtime's time runs from the Model_url line to its third "unpacked"
// log line (each is written once the version folder is in place). Then the
// inflate throughput of the unpacker against zlib's raw inflate of the same
// deflated bytes, the limit for deflated packages.
//
//   bench_InstallBench [RUNS] [STUDIO_MB]      defaults: 5 runs, 64 MB unpacked

#include <bench/BenchRoom.h>

#include <runtime/bootstrap/PackageUnpacker.h>

#include <sys/resource.h>
#include <zlib.h>

namespace {

using namespace benchsupport;

struct Run {
  double seconds;
  double peakMiB;
};

Run RunRuntime(Room& s, int n) {
  const std::string root = s.dir + "/runtime" + std::to_string(n);
  Child c = Spawn({s.program, "run", "--backend", s.backendUrl, "--data-dir", root + "/data"}, true);
  ReadLines(c, 30, [](bool out, const std::string& line) {
    return out && line.find("UnityAndroidAwake") != std::string::npos;
  });
  const auto start = Clock::now();
  Send(c, ModelUrlLine(root + "/device"));
  int unpacked = 0;
  static const bool trace = std::getenv("VSTUDIO_BENCH_TRACE") != nullptr;
  ReadLines(c, 120, [&](bool out, const std::string& text) {
    if (trace) std::printf("  %.3f %s\n", Seconds(start, Clock::now()), text.substr(0, 120).c_str());
    if (!out && text.find("解压失败") != std::string::npos) Die("the runtime failed to unpack: " + text);
    if (!out && text.find("下载失败") != std::string::npos) Die("the runtime failed to download: " + text);
    return !out && text.find("解压成功！！！True") != std::string::npos && ++unpacked == 3;
  });
  const Run run{Seconds(start, Clock::now()), PeakKiB(c.pid) / 1024.0};
  Quit(c);
  platform::fs::DeleteRecursive(root);
  return run;
}

Run RunCurlUnzip(Room& s, int n) {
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
  auto u16 = [&](std::size_t at) {
    return std::size_t(std::uint8_t(zip[at])) | std::size_t(std::uint8_t(zip[at + 1])) << 8;
  };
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
  // Flags meant for the other benchmarks (scripts/bench.sh passes them on) are not ours.
  const bool own = argc > 1 && argv[1][0] != '-';
  const int runs = own ? std::max(1, std::atoi(argv[1])) : 5;
  const std::size_t studioMB = own && argc > 2 ? std::max(1, std::atoi(argv[2])) : 64;
  Room s;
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
    std::printf("run %d: runtime %.3f s (peak %.1f MiB), curl + unzip %.3f s (peak %.1f MiB)\n", i + 1, runtime.seconds,
                runtime.peakMiB, shell.seconds, shell.peakMiB);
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
  std::printf(
      "install: runtime %.3f s, curl + unzip %.3f s (medians); peaks: runtime %.1f MiB, curl + unzip %.1f MiB\n",
      Median(ours), Median(peers), Median(ourPeaks), Median(peerPeaks));
  std::printf("install time / curl + unzip: %.2f (goal <= 1.00); runtime peak %.1f MiB (goal < %.1f MiB)\n",
              Median(ratios), *std::max_element(ourPeaks.begin(), ourPeaks.end()), peakGoal);
  return 0;
}
