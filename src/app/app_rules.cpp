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

// Bundles references to the record's parts, a logging callback, the tray hook and pending_, so a
// rule can queue changes that settle() makes later instead of making them itself.
boosting::BoostContext App::boostContext() {
  boosting::BoostContext cx{
      clock,  booster, names, procs,   details,
      hw,     power(), groups, stats,  session,
      [this](const std::string& icon, const std::string& text) { log(icon, text); },
      trayUpdate, pending_};
  // Stays null until the restart watch's subsystem registers.
  cx.restart = restart.get();
  return cx;
}

// Deciding, settling and publishing all happen under the one lock taken here; settle alone
// releases it around each batch's acts.
void App::decideAndSettle(const std::function<void(boosting::BoostContext&)>& decide) {
  std::unique_lock lock(mu);
  {
    // The context lives only for the decision; settle builds a fresh one after it relocks.
    auto cx = boostContext();
    decide(cx);
  }
  settle(lock);
  publish();
}

void App::settle(std::unique_lock<AppMutex>& lock) {
  while (!pending_.empty()) {
    // Moving out leaves pending_ free for records that queue further changes, which the next pass
    // of the loop picks up; clear() makes the moved-from vector definitely empty.
    std::vector<boosting::PendingChange> batch = std::move(pending_);
    pending_.clear();
    // What was decided (e.g. "starting") is shown while the changes are made.
    publish();
    // Acts run unlocked, so system, D-Bus and save calls never block the page or the tick.
    lock.unlock();
    for (auto& change : batch) {
      try {
        if (change.act) change.act();
      } catch (...) {
        // Its record still runs: the state must not stay "changing" for ever.
      }
    }
    // Records run in batch order under the lock, with a context built over the state as it is now.
    lock.lock();
    auto cx = boostContext();
    for (auto& change : batch)
      if (change.record) change.record(*this, cx);
  }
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
  bool chosen = false;
  // chosen stays false when the rule rejects the key.
  decideAndSettle([&](boosting::BoostContext& cx) { chosen = boosting::chooseTarget(*this, cx, key); });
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
  decideAndSettle([&](boosting::BoostContext& cx) { boosting::startBoost(*this, cx, byAutopilot); });
}

void App::endBoost(const std::string& message, const std::string& icon) {
  decideAndSettle([&](boosting::BoostContext& cx) { boosting::endBoost(*this, cx, message, icon); });
}

void App::toggleBoost() {
  decideAndSettle([&](boosting::BoostContext& cx) { boosting::toggleBoost(*this, cx); });
}

void App::holdBackNow(bool forced) {
  decideAndSettle([&](boosting::BoostContext& cx) { boosting::holdBackNow(*this, cx, forced); });
}

void App::updateWarnings() {
  std::vector<boosting::LoadedModelFit> loaded;
  // Only the name and GPU share of each loaded Ollama model feed the warning.
  for (const auto& m : ollama->snapshot().Loaded) loaded.push_back({m.Name, m.GPUShare});
  warning = boosting::warningFor(*this, stats, loaded, hw.hasDedicatedGPU());
}

void App::updateBottleneck() {
  // Reads the heat limit under the settings lock, which the lock order (App, then settings) allows
  // here.
  const double heatLimit = settingsStore().read([](const Settings& s) { return s.HeatLimitC; });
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

// Nothing is counted without a target.
void App::learnSample() {
  if (target) learn::learnSample(target->Key, target->Name, target->CPU, target->GPU);
}

}  // namespace app
