#pragma once
// A network monitor over fakes: tables, processes, settings in a temporary folder, a
// manual clock, a resolver and an HTTP client, with every balloon recorded.
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_connections.h"
#include "fakes/fake_http.h"
#include "fakes/fake_processes.h"
#include "fakes/fake_resolver.h"
#include "fakes/fake_tracer.h"
#include "fakes/manual_clock.h"
#include "monitor/process_details.h"
#include "network/network_monitor.h"
#include "settings/settings_store.h"
#include "unit/app/settings_samples.h"

namespace nettest {

struct Rig {
  settings_samples::TempFolder folder;
  app::SettingsStore settings{folder.str()};
  fakes::FakeConnections tables;
  fakes::FakeProcesses os;
  monitor::ProcessDetails details{os};
  fakes::ManualClock clock;
  fakes::FakeResolver resolver;
  fakes::FakeHttp http;
  fakes::FakeTracer tracer;
  std::vector<monitor::Proc> procs;
  std::pair<double, double> rates{0, 0};
  std::vector<std::pair<std::string, std::string>> balloons;
  network::NetworkMonitor net{network::NetworkSources{
      tables, details, settings, clock, [this] { return procs; }, [this] { return rates; },
      [this](const std::string& t, const std::string& x) { balloons.emplace_back(t, x); },
      &resolver, &http, &tracer, /*canBlock=*/true}};

  // A process with a path (empty: none) and a name.
  void addProc(uint32_t pid, std::string name, std::string path, int64_t created = 1000) {
    monitor::Proc p;
    p.PID = pid;
    p.Name = std::move(name);
    p.CreateTime = created;
    procs.push_back(p);
    if (!path.empty()) os.paths[{pid, created}] = std::move(path);
  }
};

}  // namespace nettest
