/*
 * Builds the "routines" registration, which always holds the "routine.answer" action and, when an
 * App exists, also a routine step run on the tick. ProgramSides adapts Ollama, the network
 * monitor, the temp clean-up and the tray to the step's interface, and it is stored in the App so
 * that the step's host shares it. Each of its methods answers nothing, false or a no-op when its
 * subsystem is absent, so the step can run on a platform that lacks any of them.
 */
#include "api/routine_registration.h"

#include "api/actions.h"
#include "app/app.h"
#include "disk/cleaner.h"
#include "learn/routine_tick.h"
#include "learn/routines.h"
#include "os/platform.h"
#include "util/tasks.h"

namespace api {

namespace {

// The program's real subsystems behind the routine step.
class ProgramSides final : public learn::RoutineSides {
 public:
  // Takes ownership of the cleaner and shares the network monitor; ollama and tray are borrowed
  // and may be null.
  ProgramSides(ai::Ollama* ollama, std::shared_ptr<network::NetworkMonitor> net,
               std::unique_ptr<disk::Cleaner> cleaner, os::Tray* tray)
      : ollama_(ollama), net_(std::move(net)), cleaner_(std::move(cleaner)), tray_(tray) {}

  std::optional<learn::OllamaSeen> ollama() override {
    if (!ollama_) return std::nullopt;
    const ai::OllamaSnapshot snap = ollama_->snapshot();
    learn::OllamaSeen seen;
    seen.running = snap.Running;
    for (const ai::LoadedModel& m : snap.Loaded) seen.loaded.push_back(m.Name);
    for (const ai::InstalledModel& m : snap.Models) seen.installed.push_back(m.Name);
    return seen;
  }

  bool preload(const std::string& model) override {
    // An empty text from preload counts as success; with no Ollama the answer is false.
    return ollama_ && ollama_->preload(model, 0).empty();
  }

  std::optional<std::vector<learn::NetCount>> networkApps() override {
    if (!net_) return std::nullopt;
    std::vector<learn::NetCount> out;
    for (const network::NetApp& a : net_->snapshot().apps) out.push_back({a.Key, a.Name, a.Count});
    return out;
  }

  std::optional<learn::CleanTally> cleanTemp() override {
    if (!cleaner_) return std::nullopt;
    const os::FileTally removed = cleaner_->cleanTemp();
    return learn::CleanTally{removed.files, removed.bytes};
  }

  void notify(const std::string& title, const std::string& text) override {
    if (tray_) tray_->balloon(title, text);
  }

 private:
  ai::Ollama* ollama_;
  std::shared_ptr<network::NetworkMonitor> net_;
  std::unique_ptr<disk::Cleaner> cleaner_;
  os::Tray* tray_;
};

// The temporary-files clean-up over the platform's own files, as the Disk tab's.
std::unique_ptr<disk::Cleaner> programCleaner(os::Platform& p, util::Clock& clock) {
  // Without all three of trash, clean-up files and folders there is no cleaner, and cleanTemp then
  // answers nothing.
  if (!p.trash || !p.cleanupFiles || !p.folders) return nullptr;
  return std::make_unique<disk::Cleaner>(
      *p.trash, *p.cleanupFiles, clock,
      disk::PathRules{p.folders->separator(), p.folders->ignoresCase()});
}

util::ActionResult answer(Server& server, const util::json& body) {
  const bool yes = boolParam(body, "yes");
  // A body that is not an object is treated as having no id, without calling find on a non-object.
  const auto id = body.is_object() ? body.find("id") : body.end();
  // A missing or wrong-typed id stores nothing; the reply is the same.
  if (id != body.end() && id->is_string()) {
    // Without an App the system clock is used, so an answer is still stored in tests with no
    // application state.
    util::Clock& clock = server.app ? server.app->clock : util::systemClock();
    learn::routineAnswer(clock, id->get<std::string>(), yes);
  }
  return {true, learn::routineAnswerText(yes)};
}

}  // namespace

util::Registration routineRegistration(Server& server,
                                       std::shared_ptr<network::NetworkMonitor> net) {
  util::Registration r;
  r.subsystem = "routines";
  // Captures the server by reference, which the Server record's lifetime (the whole process)
  // allows.
  r.actions["routine.answer"] = [&server](const util::json& body) { return answer(server, body); };
  app::App* a = server.app;
  // Without an App the registration carries only the action: no sides and no tick step.
  if (!a) return r;
  a->routineSides = std::make_shared<ProgramSides>(a->ollama.get(), std::move(net),
                                                   programCleaner(server.platform, a->clock),
                                                   server.platform.tray.get());
  learn::RoutineHost host{
      a->clock,
      a->routineSides,
      [a] { return a->snapshot()->boostActive; },
      [a](const std::string& icon, const std::string& text) {
        // Log and publish run under the App lock, so the routine's log line and the published
        // state change together.
        std::lock_guard lock(a->mu);
        a->log(icon, text);
        a->publish();
      },
      [](const std::string& name, std::function<void()> work) {
        util::startTask(name, std::move(work));
      },
  };
  // The step is shared with the tick lambda, which keeps it alive as long as the registered step
  // is.
  auto step = std::make_shared<learn::RoutineStep>(std::move(host));
  // Runs the routine step every 1000 ms under the name "routines".
  r.tickSteps.push_back({"routines", util::Millis(1000), [step] { step->routineTick(); }});
  return r;
}

}  // namespace api
