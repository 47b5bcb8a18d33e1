/*
 * Builds the JSON that the page shows for local AI. vramState lists each graphics adapter with its
 * memory use, up to ten applications by graphics memory, and every Ollama and LM Studio model with
 * what it needs and a verdict, plus a budget line. ollamaBoostObject gives the Boost section's
 * Ollama card, or null when Ollama is neither installed nor running. Both read the App's published
 * snapshot through a held shared pointer and the Ollama client's own snapshot.
 */
#include "api/ai_state.h"

#include <algorithm>

#include "ai/model_fit.h"
#include "ai/ollama_autopilot.h"
#include "api/url.h"
#include "boost/groups.h"
#include "settings/settings_store.h"
#include "util/strings.h"

namespace api {

namespace {

double gb(uint64_t bytes) { return double(bytes) / ai::kGiB; }

// A key that is absent counts as 0 bytes.
uint64_t lookup(const std::map<std::string, uint64_t>& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? 0 : it->second;
}

std::string autoText(bool autopilot, bool dedicated) {
  if (!autopilot)
    return "Autopilot is off, so nothing is tuned for you. Turn it on in the Boost tab's settings.";
  return std::string(
             "Handled by Autopilot: Ollama is tuned for speed, your last model is loaded before "
             "you need it, the chat length is set to the longest that keeps the model ") +
         (dedicated ? "on the graphics card" : "in memory") +
         ", and a model you're not using is unloaded when another app needs the memory.";
}

}  // namespace

// "%.4g" turns 7.6 into "7.6" and 70 into "70". A value such as 123456 would come out as
// "1.235e+05", so any exponent form falls back to "%.0f", giving "123456".
std::string paramsText(double billions) {
  std::string t = util::format("%.4g", billions);
  if (t.find('e') != std::string::npos) t = util::format("%.0f", billions);
  return t;
}

util::json vramState(Server& server, ai::LmStudioCache& lmStudio) {
  util::json out = util::json::object();
  // Without an App the section is an empty object.
  if (!server.app) return out;
  app::App& a = *server.app;
  const std::vector<ai::LocalModel> lm = lmStudio.lmStudio();
  // Holding the shared pointer keeps the snapshot alive while snap and sample refer into it.
  const std::shared_ptr<const app::StateSnapshot> held = a.snapshot();
  const app::StateSnapshot& snap = *held;
  const monitor::gpuSample& sample = snap.stats.GPU;

  util::json gpus = util::json::array();
  for (const auto& g : a.hw.GPUs) {
    // An adapter with no utilisation entry shows 0.0.
    auto util = sample.byLUID.find(g.LUID);
    gpus.push_back({{"name", g.Name},
                    {"vendor", g.Vendor},
                    {"integrated", g.Integrated},
                    {"dedicatedGB", gb(g.DedicatedBytes)},
                    {"usedGB", gb(lookup(sample.dedicatedUsed, g.LUID))},
                    {"sharedGB", gb(g.SharedBytes)},
                    {"sharedUsedGB", gb(lookup(sample.sharedUsed, g.LUID))},
                    {"util", util == sample.byLUID.end() ? 0.0 : util->second}});
  }
  const monitor::GPUInfo* main = ai::largestAdapter(a.hw);
  // false when there is no adapter or the largest one is integrated. Memory then counts as shared,
  // and the budget falls back to RAM.
  const bool dedicated = main && !main->Integrated;

  // The applications holding the most graphics memory.
  std::vector<std::pair<uint64_t, const boosting::AppGroup*>> byMemory;
  for (const auto& g : snap.groups) {
    uint64_t figure = 0;
    // A dedicated card uses the group's VRAM figure. Otherwise the shared memory of each of the
    // group's PIDs is summed, and PIDs absent from sharedByPID add nothing.
    if (dedicated) figure = g.VRAM;
    else
      for (uint32_t pid : g.PIDs) {
        auto it = sample.sharedByPID.find(pid);
        if (it != sample.sharedByPID.end()) figure += it->second;
      }
    byMemory.emplace_back(figure, &g);
  }
  // Largest first. The stable sort keeps groups with equal figures in snapshot order.
  std::stable_sort(byMemory.begin(), byMemory.end(),
                   [](const auto& x, const auto& y) { return x.first > y.first; });
  util::json users = util::json::array();
  for (const auto& [figure, g] : byMemory) {
    // Since the list is sorted downward, the first figure under 52428800 bytes ends it; at most 10
    // rows are shown.
    if (figure < 52428800 || users.size() >= 10) break;
    // Only shown groups are named.
    const boosting::AppGroup n = boosting::named(*g, a.procs, a.details);
    users.push_back({{"name", n.Name},
                     {"icon", iconURL(server, n.Path)},
                     {"gb", gb(figure)},
                     {"gpu", n.GPU}});
  }

  const ai::OllamaSnapshot o = a.ollama->snapshot();
  const app::Settings s = app::getSettings();
  // An applied context length of 0 or less is treated as 4096.
  const int ctx = o.Applied.ContextLength > 0 ? o.Applied.ContextLength : 4096;

  std::vector<ai::LocalModel> models;
  // Ollama models are listed with the source "Ollama" before LM Studio's. The stable sort by size
  // then keeps that order among equal sizes.
  for (const auto& m : o.Models) models.push_back({m.Name, "Ollama", m.Bytes, m.ParamsB, m.Quant});
  models.insert(models.end(), lm.begin(), lm.end());
  std::stable_sort(models.begin(), models.end(),
                   [](const auto& x, const auto& y) { return x.Bytes > y.Bytes; });
  util::json rows = util::json::array();
  for (const auto& m : models) {
    // The estimate feeds only the memory need. The parameter count is shown only when ParamsB is
    // known (above 0).
    const double p = ai::paramsOrEstimate(m.ParamsB, m.Bytes, m.Quant);
    const double need = ai::memoryNeedGB(m.Bytes, ctx, o.Applied.SmallerCache, p);
    std::vector<std::string> parts = {m.Source};
    if (m.ParamsB > 0) parts.push_back(paramsText(m.ParamsB) + "B");
    if (!m.Quant.empty()) parts.push_back(m.Quant);
    parts.push_back(util::format("needs ~%.1f GB", need));
    std::string detail;
    // Joins the parts with " · ", e.g. {"Ollama", "7.6B", "needs ~5.2 GB"} becomes "Ollama · 7.6B
    // · needs ~5.2 GB".
    for (const auto& part : parts) detail += (detail.empty() ? "" : " · ") + part;
    rows.push_back({{"name", m.Name}, {"detail", detail}, {"verdict", ai::verdictFor(need, a.hw)}});
  }

  out["gpus"] = gpus;
  out["users"] = users;
  out["dedicated"] = dedicated;
  out["models"] = rows;
  out["loaded"] = o.Loaded;
  out["ollamaRunning"] = o.Running;
  // main is dereferenced only when dedicated is true, which implies it is non-null.
  out["budget"] = dedicated ? util::format("%.0f GB VRAM on %s", gb(main->DedicatedBytes),
                                           main->Name.c_str())
                            : util::format("Runs on the CPU · %.0f GB RAM", gb(a.hw.RAMBytes));
  out["autopilot"] = s.Autopilot;
  out["autoText"] = autoText(s.Autopilot, dedicated);
  out["lastAction"] = snap.modelAction;
  // Integer division: 4096 gives 4, and 6000 gives 5.
  out["contextK"] = ctx / 1024;
  return out;
}

util::json ollamaBoostObject(const app::App& a, const app::StateSnapshot& snap,
                             const app::Settings& s) {
  const ai::OllamaSnapshot o = a.ollama->snapshot();
  // Returns JSON null, which boostState checks with is_null before adding the card.
  if (!o.Installed && !o.Running) return nullptr;
  util::json names = util::json::array();
  for (const auto& m : o.Models) names.push_back(m.Name);
  double cpu = 0, gpu = 0;
  // CPU and GPU come from the first group whose key is the App's Ollama key. With none, both stay
  // 0.
  for (const auto& g : snap.groups)
    if (g.Key == a.ollamaKey) {
      cpu = g.CPU;
      gpu = g.GPU;
      break;
    }
  return {
      {"running", o.Running},
      {"version", o.Version},
      {"loaded", o.Loaded},
      {"testing", o.Testing},
      {"lastTest", o.LastTest ? util::json(*o.LastTest) : util::json(nullptr)},
      {"restarting", o.Restarting},
      {"models", names},
      {"settings", o.Applied},
      {"recommended", ai::tunedSettings(o, s.LastOllamaModel, a.hw)},
      {"cpu", cpu},
      {"gpu", gpu},
      {"lastModel", s.LastOllamaModel},
      {"manual", s.OllamaManual},
  };
}

}  // namespace api
