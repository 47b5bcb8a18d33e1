// Local AI's costs: one autopilot step with 300 applications, the model rows of the VRAM
// view for 40 Ollama and 200 LM Studio models, one poll against a fake Ollama on loopback,
// and the LM Studio walk over 20,000 files in 2,000 folders beside GNU find on the same tree.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ai/lm_studio.h"
#include "ai/model_fit.h"
#include "ai/ollama.h"
#include "ai/ollama_autopilot.h"
#include "fakes/fake_ollama_programs.h"
#include "fakes/fake_ollama_server.h"
#include "fakes/fake_user_environment.h"

namespace {

constexpr int64_t kGiB = int64_t(1) << 30;

void AutopilotStep300Groups(benchmark::State& state) {
  std::vector<boosting::AppGroup> groups(300);
  for (size_t i = 0; i < groups.size(); ++i) groups[i].Key = "app" + std::to_string(i) + ".exe";
  groups.back().Key = "ollama.exe";
  ai::OllamaSnapshot o;
  o.Running = true;
  o.Models = {{"llama3.1:8b", 4920733696, 8, "Q4_K_M"}};
  monitor::Hardware hw;
  hw.RAMBytes = 32 * kGiB;
  monitor::SystemStats stats;
  ai::OllamaAutopilotInputs in;
  in.autopilot = true;
  in.manual = true;
  in.ollama = &o;
  in.groups = &groups;
  in.hw = &hw;
  in.stats = &stats;
  for (auto _ : state) {
    ai::OllamaAutopilotState st;
    st.preloaded = true;
    benchmark::DoNotOptimize(ai::ollamaAutopilotStep(st, in));
  }
}
BENCHMARK(AutopilotStep300Groups);

void ModelRows240(benchmark::State& state) {
  std::vector<ai::LocalModel> models;
  for (int i = 0; i < 240; ++i)
    models.push_back({"model-" + std::to_string(i) + "-7B-Q4_K_M", i < 40 ? "Ollama" : "LM Studio",
                      int64_t(i + 1) * 100000000, i % 3 ? 7.0 : 0.0, "Q4_K_M"});
  monitor::Hardware hw;
  hw.RAMBytes = 32 * kGiB;
  for (auto _ : state) {
    util::json rows = util::json::array();
    for (const auto& m : models) {
      double p = ai::paramsOrEstimate(m.ParamsB, m.Bytes, m.Quant);
      double need = ai::memoryNeedGB(m.Bytes, 4096, true, p);
      rows.push_back({{"name", m.Name}, {"verdict", ai::verdictFor(need, hw)}});
    }
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(ModelRows240);

void OnePoll(benchmark::State& state) {
  fakes::FakeOllamaServer server;
  server.loaded(fakes::FakeOllamaServer::psModel("llama3.1:8b", 6 * kGiB, 3 * kGiB));
  auto http = os::makeHttpClient();
  fakes::FakeUserEnvironment env;
  fakes::FakeOllamaPrograms programs;
  ai::Ollama o(*http, env, programs, util::systemClock(), server.address());
  o.onLastModel = [](const std::string&) {};
  o.poll();  // the installed list, fetched once
  for (auto _ : state) o.poll();
}
BENCHMARK(OnePoll)->Unit(benchmark::kMillisecond);

// 20,000 empty files in 2,000 folders, half of them models, made once for both walks below
// and removed when the run ends.
struct LmStudioTree {
  std::filesystem::path home = std::filesystem::temp_directory_path() /
                               ("qv-bench-lmstudio-" + std::to_string(::getpid()));
  std::filesystem::path root = home / ".lmstudio" / "models";
  LmStudioTree() {
    namespace fs = std::filesystem;
    for (int d = 0; d < 2000; ++d) {
      fs::create_directories(root / ("f" + std::to_string(d)));
      for (int f = 0; f < 10; ++f)
        std::ofstream(root / ("f" + std::to_string(d)) / ("m" + std::to_string(f) + (f % 2 ? ".gguf" : ".bin")));
    }
  }
  ~LmStudioTree() {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
};

const LmStudioTree& lmStudioTree() {
  static const LmStudioTree tree;
  return tree;
}

void LmStudioWalk20000Files(benchmark::State& state) {
  const auto& tree = lmStudioTree();
  for (auto _ : state) benchmark::DoNotOptimize(ai::lmStudioModels(tree.home.string()));
}
BENCHMARK(LmStudioWalk20000Files)->Unit(benchmark::kMillisecond);

// The yardstick for the walk above: GNU find listing the same models with their sizes.
void GnuFindSameTree(benchmark::State& state) {
  const auto& tree = lmStudioTree();
  const std::string command =
      "find '" + tree.root.string() + "' -iname '*.gguf' -printf '%s %p\\n' >/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
}
BENCHMARK(GnuFindSameTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
