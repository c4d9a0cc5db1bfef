// Unpacking a resource package: our unpacker against the `unzip` program on
// the same archive, in the same run. Prints the ratio of the two.

#include <bench/BenchTimes.h>
#include <runtime/bootstrap/PackageUnpacker.h>

#include <platform/fs/FileSystem.h>
#include <platform/zip/ZipWriter.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>

namespace {

// Members initialise in declaration order, so dir must stay ahead of archivePath, which is built
// from it. The same archive is held in memory for UnpackArchive and on disk for unzip.
struct Fixture {
  std::string dir = platform::fs::MakeTempDir("vstudio-bench-");
  std::string archivePath = dir + "/package.zip";
  std::string bytes;

  Fixture() {
    // A package of a few bundle-sized files, part compressible, part not.
    std::mt19937 rng(7);
    platform::ZipWriter w;
    w.AddDirectory("AssetBundles/");
    for (int i = 0; i < 24; ++i) {
      std::string data(256 * 1024, '\0');
      // Each third byte is random and the two between repeat a letter that changes every 64 bytes:
      // k = 64 leaves remainder 1 and 64 / 64 = 1, giving 'b'. The generator's fixed seed makes
      // the data the same in each run.
      for (std::size_t k = 0; k < data.size(); ++k)
        data[k] = static_cast<char>(k % 3 == 0 ? rng() : 'a' + (k / 64) % 26);
      w.AddFile("AssetBundles/part" + std::to_string(i) + ".unity3d", std::move(data));
    }
    std::string error;
    bytes = *w.WriteToMemory(&error);
    (void)platform::fs::WriteFile(archivePath, bytes);
  }
  ~Fixture() { platform::fs::DeleteRecursive(dir); }
};

// Built on the first call, before that benchmark's timed loop, then reused, so both benchmarks
// read one archive.
Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_UnpackArchive(benchmark::State& state) {
  Fixture& f = Shared();
  std::string target = f.dir + "/ours";
  for (auto _ : state) {
    // Deleting the last output stays out of the timing, and both sides write into a directory that
    // does not exist yet.
    state.PauseTiming();
    platform::fs::DeleteRecursive(target);
    state.ResumeTiming();
    auto r = runtime::UnpackArchive(f.bytes, target, "");
    if (!r.ok) state.SkipWithError(r.error.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

void BM_UnzipProgram(benchmark::State& state) {
  Fixture& f = Shared();
  std::string target = f.dir + "/peer";
  // With -o unzip never stops to ask about overwriting. The measured time includes starting the
  // shell and the program.
  std::string cmd = "unzip -q -o '" + f.archivePath + "' -d '" + target + "'";
  for (auto _ : state) {
    state.PauseTiming();
    platform::fs::DeleteRecursive(target);
    state.ResumeTiming();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("unzip failed");
  }
  // Throughput counts archive bytes, not unpacked bytes, as in the other benchmark.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

}  // namespace

BENCHMARK(BM_UnpackArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnzipProgram)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  std::map<std::string, double> times = benchsupport::RunBenchmarks(&argc, argv);
  const double ours = times["BM_UnpackArchive"], peer = times["BM_UnzipProgram"];
  // A benchmark that did not run reads as 0 from the map, so the ratio is printed only when both
  // have times.
  if (ours > 0 && peer > 0) std::printf("unpack time / unzip on the same archive: %.2f (goal <= 1.00)\n", ours / peer);
  return 0;
}
