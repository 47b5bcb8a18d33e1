// The App record's operations over its rules: each hands the rule in boost/ or learn/ the
// record's own parts and this tick's figures.
#include "app/app.h"
#include "boost/autopilot.h"
#include "boost/groups.h"
#include "boost/idle_hogs.h"
#include "boost/now_items.h"
#include "boost/runs_on.h"
#include "boost/target.h"
#include "boost/warnings.h"
#include "learn/learn_sample.h"
#include "settings/settings_store.h"

namespace app {

boosting::BoostContext App::boostContext() {
  return boosting::BoostContext{
      clock,  booster, names, procs,   details,
      hw,     power(), groups, stats,  session,
      [this](const std::string& icon, const std::string& text) { log(icon, text); },
      trayUpdate,
      // What the rule changed so far (e.g. "starting") is published before the lock goes.
      [this](const std::function<void()>& f) {
        publish();
        mu.unlockedWhile(f);
      }};
}

std::vector<boosting::AppGroup> App::buildGroups(const std::vector<monitor::Proc>& table) const {
  return boosting::buildGroups(table, names, session, ownPID);
}

boosting::AppGroup App::named(boosting::AppGroup g) {
  return boosting::named(std::move(g), procs, details);
}

void App::updateTarget() {
  auto cx = boostContext();
  boosting::updateTarget(*this, cx);
}

std::string App::effectiveWorkload() const { return boosting::effectiveWorkload(*this); }

std::vector<monitor::Proc> App::groupProcs(const boosting::AppGroup& g) const {
  return boosting::groupProcs(g, procs);
}

uint32_t App::foregroundPID() { return booster.control().foregroundPID(); }

bool App::chooseTarget(const std::string& key) {
  auto cx = boostContext();
  const bool chosen = boosting::chooseTarget(*this, cx, key);
  publish();
  return chosen;
}

bool App::setWorkloadChoice(const std::string& value) {
  const bool set = boosting::setWorkloadChoice(*this, clock, value);
  publish();
  return set;
}

void App::updateAutopilot() {
  auto cx = boostContext();
  boosting::updateAutopilot(*this, cx);
}

void App::startBoost(bool byAutopilot) {
  auto cx = boostContext();
  boosting::startBoost(*this, cx, byAutopilot);
  publish();
}

void App::endBoost(const std::string& message, const std::string& icon) {
  auto cx = boostContext();
  boosting::endBoost(*this, cx, message, icon);
  publish();
}

void App::toggleBoost() {
  auto cx = boostContext();
  boosting::toggleBoost(*this, cx);
  publish();
}

void App::holdBackNow(bool forced) {
  auto cx = boostContext();
  boosting::holdBackNow(*this, cx, forced);
}

void App::updateWarnings() {
  std::vector<boosting::LoadedModelFit> loaded;
  for (const auto& m : ollama->snapshot().Loaded) loaded.push_back({m.Name, m.GPUShare});
  warning = boosting::warningFor(*this, stats, loaded, hw.hasDedicatedGPU());
}

void App::updateBottleneck() {
  const double heatLimit = settingsStore().locked([](Settings& s) { return s.HeatLimitC; });
  bottleneck = boosting::bottleneckOf(stats, heatLimit);
}

std::vector<boosting::NowItem> App::nowItems() {
  return boosting::nowItemsFrom(boosting::nowFacts(*this, booster, names, now(), bottleneck),
                                os::terms());
}

std::string App::runsOnText() const { return boosting::runsOnText(*this); }

std::vector<boosting::AppGroup> App::idleHogs() {
  auto cx = boostContext();
  return boosting::idleHogs(*this, cx);
}

void App::learnSample() {
  if (target) learn::learnSample(target->Key, target->Name, target->CPU, target->GPU);
}

}  // namespace app
