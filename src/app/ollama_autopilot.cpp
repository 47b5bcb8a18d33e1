// Autopilot for Ollama on the App record: the rule (ai/ollama_autopilot.h) decides with the
// App lock held; what waits on Ollama or the disk runs on tasks of its own.
#include "app/app.h"
#include "settings/day_stats.h"
#include "settings/settings_store.h"

namespace app {

namespace {

// Changes the settings under their lock now (the App lock is held: never wait on the
// disk here) and writes the file on a task.
void changeSettingsThenSave(const std::function<void(Settings&)>& change) {
  settingsStore().locked([&](Settings& s) {
    change(s);
    return 0;
  });
  util::startTask("settings save", [] { saveSettings(); });
}

}  // namespace

bool App::vramTight() const { return ai::vramTight(hw, stats.GPU); }

int App::bestOllamaContext(const ai::OllamaSnapshot& snap) const {
  return ai::bestOllamaContext(snap, getSettings().LastOllamaModel, hw);
}

void App::updateOllamaAutopilot() {
  const Settings s = getSettings();
  const ai::OllamaSnapshot snap = ollama->snapshot();
  ai::OllamaAutopilotInputs in;
  in.autopilot = s.Autopilot;
  in.manual = s.OllamaManual;
  in.lastModel = s.LastOllamaModel;
  in.ollama = &snap;
  in.groups = &groups;
  if (target) in.target = named(*target);
  in.ollamaKey = ollamaKey;
  in.hw = &hw;
  in.stats = &stats;
  in.now = now();
  const ai::OllamaAutopilotDecision d = ai::ollamaAutopilotStep(*this, in);
  using Kind = ai::OllamaAutopilotDecision::Kind;
  if (d.kind == Kind::none) return;
  log(d.icon, d.text);
  ai::Ollama* client = ollama.get();
  switch (d.kind) {
    case Kind::unload:
      util::startTask("ollama unload", [client, model = d.model] { client->unload(model); });
      changeSettingsThenSave([&](Settings& saved) {
        rollDay(saved);
        saved.Stats.MemoryFreed += d.freedGB;
      });
      break;
    case Kind::tune:
      util::startTask("ollama tune", [client, settings = d.settings, model = d.model] {
        client->apply(settings, true);
        if (!model.empty()) client->preload(model, 0);  // the user's model, loaded again
      });
      changeSettingsThenSave([](Settings& saved) { saved.OllamaTuned = true; });
      break;
    case Kind::preload:
      util::startTask("ollama preload", [client, model = d.model] { client->preload(model, 0); });
      break;
    case Kind::none:
      break;
  }
}

}  // namespace app
