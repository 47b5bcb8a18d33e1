// Updates' costs: SHA-256 of a 200 MiB file through the updater's streamed hash, beside
// `openssl dgst -sha256` of the same file in the same run (both use the processor's SHA
// instructions where it has them; the updater's should stay within 1.2 times openssl's).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "shell/update_crypto.h"

namespace {

const std::string& bigFile() {
  static const std::string path = [] {
    const std::string p =
        (std::filesystem::temp_directory_path() / "quorvane-bench-200mib").string();
    std::ofstream f(p, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 31 + 7);
    for (int i = 0; i < 200; ++i) f.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    return p;
  }();
  return path;
}

void Sha256File200MiB(benchmark::State& state) {
  const std::string& path = bigFile();
  std::vector<char> buf(1 << 20);
  for (auto _ : state) {
    std::ifstream f(path, std::ios::binary);
    shell::Sha256 sha;
    while (f.read(buf.data(), static_cast<std::streamsize>(buf.size())) || f.gcount() > 0)
      sha.add(buf.data(), static_cast<size_t>(f.gcount()));
    benchmark::DoNotOptimize(sha.hex());
  }
  state.SetBytesProcessed(state.iterations() * (200ll << 20));
}
BENCHMARK(Sha256File200MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void OpensslDgst200MiB(benchmark::State& state) {
  const std::string cmd = "openssl dgst -sha256 " + bigFile() + " > /dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("openssl failed");
  }
  state.SetBytesProcessed(state.iterations() * (200ll << 20));
}
BENCHMARK(OpensslDgst200MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove(std::filesystem::temp_directory_path() / "quorvane-bench-200mib", ec);
  return 0;
}
