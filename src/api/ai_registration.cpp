/*
 * Registers the local AI subsystem under the name "local AI". It maps the four "ollama.*" actions
 * to helpers that either save settings and publish, or start a background task on the App's Ollama
 * client. It also adds the "vram" section, which is built by vramState from an LM Studio model
 * cache created here. Every lambda holds server by reference, so the returned Registration must
 * not outlive that Server.
 */
#include "api/ai_registration.h"

#include <memory>

#include "ai/lm_studio.h"
#include "ai/lm_studio_cache.h"
#include "api/actions.h"
#include "api/ai_state.h"
#include "app/app.h"
#include "settings/settings_store.h"
#include "util/tasks.h"

namespace api {

namespace {

util::ActionResult ok() { return {true, {}}; }

// A settings object that is missing, is not an object, or does not decode gives {false, "Bad
// settings"}. When there is no App, the reply is success and nothing is applied or saved.
util::ActionResult applySettings(Server& server, const util::json& body) {
  auto it = body.find("settings");
  // Without a settings object there is nothing to apply: defaults would wipe every value.
  if (it == body.end() || !it->is_object()) return {false, "Bad settings"};
  const std::optional<ai::OllamaSettings> s = ai::decodeOllamaSettings(*it);
  if (!s) return {false, "Bad settings"};
  app::App* a = server.app;
  if (!a) return ok();
  ai::Ollama* client = a->ollama.get();
  // The apply runs on a task of its own and the reply does not wait for it. The decoded settings
  // are copied into the task.
  util::startTask("ollama apply", [client, settings = *s] { client->apply(settings, true); });
  // Marks the speed settings as chosen by hand. The "ollama.auto" action (handBack) clears this
  // mark again.
  app::withSettings([](app::Settings& saved) { saved.OllamaManual = true; });
  // log and publish run under the App's mutex. The apply task and the settings write above run
  // without it.
  std::lock_guard lock(a->mu);
  a->log("wand", "Ollama speed settings changed – restarting Ollama");
  a->publish();
  return ok();
}

util::ActionResult handBack(Server& server) {
  // The flag is cleared whether or not there is an App. The reset, log and publish need one.
  app::withSettings([](app::Settings& saved) { saved.OllamaManual = false; });
  if (app::App* a = server.app) {
    std::lock_guard lock(a->mu);
    a->tuneChecked.reset();
    a->log("wand", "Autopilot handles Ollama's speed settings again");
    a->publish();
  }
  return ok();
}

// A model named by the page; nothing is sent for an empty name.
template <class Fn>
util::ActionResult withModel(Server& server, const util::json& body, const char* task, Fn fn) {
  const std::string model = textParam(body, "model");
  // An empty name, or no App, reports success without starting a task.
  if (model.empty() || !server.app) return ok();
  ai::Ollama* client = server.app->ollama.get();
  // The model name and fn are copied into the task, so the body may go away once the reply is
  // sent.
  util::startTask(task, [client, model, fn] { fn(*client, model); });
  return ok();
}

}  // namespace

util::Registration aiRegistration(Server& server) {
  util::Registration r;
  r.subsystem = "local AI";
  r.actions["ollama.apply"] = [&server](const util::json& b) { return applySettings(server, b); };
  r.actions["ollama.auto"] = [&server](const util::json&) { return handBack(server); };
  r.actions["ollama.test"] = [&server](const util::json& b) {
    return withModel(server, b, "ollama speed test",
                     [](ai::Ollama& o, const std::string& m) { o.measureSpeed(m); });
  };
  r.actions["ollama.unload"] = [&server](const util::json& b) {
    return withModel(server, b, "ollama unload",
                     [](ai::Ollama& o, const std::string& m) { o.unload(m); });
  };
  // Without an App the cache times itself by the system clock.
  util::Clock& clock = server.app ? server.app->clock : util::systemClock();
  os::UserEnvironment* env = server.platform.userEnvironment.get();
  // With no user environment, home is empty and lmStudioModels is called with "".
  const std::string home = env ? env->home() : std::string();
  // One cache is shared by every copy of the section lambda, so each state request reads the same
  // cached list.
  auto cache = std::make_shared<ai::LmStudioCache>(clock, [home] { return ai::lmStudioModels(home); });
  r.sections.push_back({"vram", "vram", [&server, cache] { return vramState(server, *cache); }});
  return r;
}

}  // namespace api
