#include "api/restart_registration.h"

#include "api/server.h"
#include "api/state.h"
#include "app/app.h"
#include "boost/process_family.h"
#include "boost/startup_calming.h"
#include "learn/restart_summary.h"
#include "monitor/uptime.h"
#include "os/basics.h"
#include "settings/settings_store.h"

namespace api {

namespace {

learn::StartupNames startupNames(const boosting::NameTables& t) {
  return learn::StartupNames{t.processAliases, t.protectedProcesses, t.helperNames};
}

std::shared_ptr<learn::RestartWatch> makeWatch(Server& server, app::App& a) {
  learn::RestartWatchSetup setup{
      a.clock,
      std::make_shared<boosting::BoosterCalming>(a.booster),
      startupNames(a.names),
      // The log belongs to the App record: its lock is taken for the line alone.
      [&a](const std::string& icon, const std::string& text) {
        std::lock_guard lock(a.mu);
        a.log(icon, text);
        a.publish();
      },
      boosting::joinNames,
      {},
      os::terms().system,
  };
  if (os::SystemServices* services = server.platform.systemServices.get()) {
    setup.isService = [services](uint32_t pid, int64_t createTime) {
      return services->isSystemService(pid, createTime);
    };
  }
  return std::make_shared<learn::RestartWatch>(std::move(setup));
}

// One step of the watch, after the App's own part of the tick and without its lock.
void watchStep(app::App& a, learn::RestartWatch& watch) {
  if (!watch.running()) return;
  const std::shared_ptr<const app::StateSnapshot> snap = a.snapshot();
  const std::vector<monitor::Proc> procs = a.procs.snapshot();
  uint32_t session = 0;
  {
    std::lock_guard lock(a.mu);
    session = a.session;
  }
  learn::RestartTick t{procs};
  t.systemCPU = snap->stats.CPU;
  t.foregroundPID = a.booster.control().foregroundPID();
  t.boostActive = snap->boostActive || snap->boostStarting;
  t.session = session;
  t.ownPID = a.ownPID;
  watch.update(t);
}

}  // namespace

util::Registration restartRegistration(Server& server) {
  util::Registration r;
  r.subsystem = "restart watch";
  app::App* a = server.app;
  if (a == nullptr) return r;
  a->restart = makeWatch(server, *a);
  std::shared_ptr<learn::RestartWatch> watch = a->restart;
  r.startSteps.push_back([&server, watch] {
    util::Millis uptime = std::chrono::hours(24);
    if (server.platform.counters) uptime = monitor::uptime(*server.platform.counters);
    watch->start(uptime);
  });
  // On every tick, however early it comes: the processes' rates are those of the tick's own
  // sample, and a skipped tick would lose its share of what they used.
  r.tickSteps.push_back(
      util::TickStep{"restart watch", util::Millis(0), [a, watch] { watchStep(*a, *watch); }});
  // Quit (the menu, the page, a quit signal) gives back what the watch calmed.
  r.quitSteps.push_back([watch] { watch->giveBack(); });
  return r;
}

util::json restartSummaryFor(Server& server) {
  app::App* a = server.app;
  learn::RestartView view;
  if (a != nullptr && a->restart) view = a->restart->view();
  const boosting::NameTables& names = a != nullptr ? a->names : boosting::nameTables();
  const bool startWithSystem = startWithSystemOn(server);
  const util::MonoTime now = a != nullptr ? a->clock.monotonic() : util::MonoTime{};
  return app::settingsStore().read([&](const app::Settings& s) {
    return learn::restartSummary(s, startupNames(names), view, startWithSystem, now);
  });
}

}  // namespace api
