/*
 * Decision logic for Ollama's autopilot, plus helpers that size Ollama's context length.
 * ollamaAutopilotStep reads a snapshot, app groups and system stats, and advances the idle counter
 * kept in the caller's OllamaAutopilotState. It returns at most one decision, checking unload,
 * then tune, then preload, and the first that applies ends the step. tunedSettings, built on
 * bestOllamaContext, is what the tune check compares against the applied settings.
 */
#include "ai/ollama_autopilot.h"

#include <chrono>

#include "ai/model_fit.h"
#include "util/strings.h"

namespace ai {

namespace {

using namespace std::chrono_literals;

const InstalledModel* installedNamed(const OllamaSnapshot& o, const std::string& name) {
  const InstalledModel* found = nullptr;
  for (const auto& m : o.Models)
    if (m.Name == name) found = &m;  // the last one of that name
  return found;
}

bool busy(const boosting::AppGroup& g) {
  return g.CPU >= boosting::kBusyCPU || g.GPU >= boosting::kBusyGPU;
}

}  // namespace

bool vramTight(const monitor::Hardware& hw, const monitor::gpuSample& sample) {
  const monitor::GPUInfo* g = largestAdapter(hw);
  // No adapter, an integrated one, or zero dedicated memory never counts as tight. A LUID missing
  // from the sample reads as 0 used. Example: an 8 GiB card is tight from about 7.36 GiB used.
  if (!g || g->Integrated || g->DedicatedBytes == 0) return false;
  auto it = sample.dedicatedUsed.find(g->LUID);
  const uint64_t used = it == sample.dedicatedUsed.end() ? 0 : it->second;
  return double(used) >= 0.92 * double(g->DedicatedBytes);
}

int bestOllamaContext(const OllamaSnapshot& ollama, const std::string& lastModel,
                      const monitor::Hardware& hw) {
  // The saved last model comes first, then the first loaded model. A name not in the installed
  // list gives 8192.
  std::string name = lastModel;
  if (name.empty() && !ollama.Loaded.empty()) name = ollama.Loaded.front().Name;
  const InstalledModel* m = installedNamed(ollama, name);
  if (!m) return 8192;
  const double weights = double(m->Bytes) / kGiB;
  const double params = paramsOrEstimate(m->ParamsB, m->Bytes, m->Quant);
  const monitor::GPUInfo* g = largestAdapter(hw);
  // On a discrete adapter the budget is its dedicated memory; otherwise it is half of RAM.
  // Example: 16 GiB RAM with no discrete card gives 8 GiB, and 0.95 of that is 7.6 GiB. A result
  // of 0 from bestContext becomes 4096.
  const double budget = g && !g->Integrated ? double(g->DedicatedBytes) / kGiB
                                            : double(hw.RAMBytes) / kGiB / 2;
  int c = bestContext(true, 32768, weights, params, 0.95 * budget);
  return c == 0 ? 4096 : c;
}

OllamaSettings tunedSettings(const OllamaSnapshot& ollama, const std::string& lastModel,
                             const monitor::Hardware& hw) {
  OllamaSettings s;
  s.KeepAlive = "30m";
  s.FlashAttention = s.SmallerCache = s.OneModel = true;
  s.ContextLength = bestOllamaContext(ollama, lastModel, hw);
  return s;
}

OllamaAutopilotDecision ollamaAutopilotStep(OllamaAutopilotState& st,
                                            const OllamaAutopilotInputs& in) {
  using Kind = OllamaAutopilotDecision::Kind;
  OllamaAutopilotDecision d;
  if (!in.autopilot || !in.ollama || !in.hw || !in.stats) return d;
  const OllamaSnapshot& o = *in.ollama;
  // While Ollama is down, restarting or under a speed test, the step returns before the idle
  // counter moves.
  if (!o.Running || o.Restarting || !o.Testing.empty()) return d;

  // How long Ollama has rested.
  double cpu = 0, gpu = 0;
  if (in.groups)
    for (const auto& g : *in.groups)
      if (g.Key == in.ollamaKey) {
        cpu = g.CPU;
        gpu = g.GPU;
        break;
      }
  // Each step adds 3 seconds. A missing group keeps cpu and gpu at 0 and so counts as idle. The
  // unload's 60 therefore needs 20 quiet steps in a row.
  if (cpu < 3 && gpu < 5) st.ollamaIdleFor += 3;
  else st.ollamaIdleFor = 0;

  const bool targetIsOllama = in.target && in.target->Key == in.ollamaKey;

  // Unload a resting model when a busy application runs short of memory.
  const bool memoryShort =
      in.stats->Memory.MemoryLoad >= 88 || vramTight(*in.hw, in.stats->GPU);
  if (!o.Loaded.empty() && st.ollamaIdleFor >= 60 && in.target && !targetIsOllama &&
      busy(*in.target) && memoryShort) {
    const LoadedModel& m = o.Loaded.front();
    d.kind = Kind::unload;
    d.model = m.Name;
    d.freedGB = m.SizeGB;
    d.icon = "eject";
    d.text = util::format("Unloaded %s (%.1f GB) – %s needed the memory", m.Name.c_str(), m.SizeGB,
                          in.target->Name.c_str());
    st.modelAction = d.text;
    // Resetting the counter means a later unload needs another full 60 seconds of rest.
    st.ollamaIdleFor = 0;
    return d;
  }

  // Tune for speed once Ollama rests, at most every 30 seconds.
  if (st.ollamaIdleFor >= 30 && (!st.tuneChecked || in.now - *st.tuneChecked > 30s) &&
      !in.manual) {
    // The time is recorded even when the settings already match, so the comparison runs at most
    // every 30 seconds. The manual flag turns the check off.
    st.tuneChecked = in.now;
    OllamaSettings tuned = tunedSettings(o, in.lastModel, *in.hw);
    if (tuned != o.Applied) {
      d.kind = Kind::tune;
      d.model = o.Loaded.empty() ? std::string() : o.Loaded.front().Name;
      d.settings = tuned;
      d.icon = "wand";
      d.text = "Tuned Ollama for speed: flash attention, smaller memory cache, one model at a time";
      // Example: 8192 appends ", 8K chat length".
      if (tuned.ContextLength > 0)
        d.text += util::format(", %dK chat length", tuned.ContextLength / 1024);
      st.modelAction = d.text;
      return d;
    }
  }

  // Load the last model ahead of time, once per run.
  if (!st.preloaded && o.Loaded.empty() && !in.lastModel.empty() && st.ollamaIdleFor >= 9) {
    // Set before the memory checks, so a run makes only one attempt even if the model does not
    // fit.
    st.preloaded = true;
    const InstalledModel* m = installedNamed(o, in.lastModel);
    const double sizeGB = m ? double(m->Bytes) / kGiB : 0;
    const double availableGB = double(in.stats->Memory.AvailPhys) / kGiB;
    // The model needs 3 GB of headroom below available physical memory. Example: a 5 GiB model
    // needs more than 8 GiB available.
    if (sizeGB > 0 && sizeGB + 3 < availableGB &&
        (!in.target || !busy(*in.target) || targetIsOllama)) {
      d.kind = Kind::preload;
      d.model = in.lastModel;
      d.icon = "bolt";
      d.text = util::format("Loaded %s ahead of time so your first answer comes quickly",
                            in.lastModel.c_str());
      st.modelAction = d.text;
    }
  }
  return d;
}

}  // namespace ai
