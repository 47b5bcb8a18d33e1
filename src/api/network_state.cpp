/*
 * Builds the Network tab's state section and the inspector reply from what the network monitor
 * already published, plus the App's latest rates and the settings store. networkState copies a
 * bounded number of apps, adds blocked rules and alerts from settings and stamps new apps with
 * local clock time; netAppReply wraps one app's details with its icon and this PC's record.
 */
#include "api/network_state.h"

#include "api/boost_state.h"
#include "api/network_json.h"
#include "api/server.h"
#include "api/url.h"
#include "app/app.h"
#include "settings/settings_store.h"

namespace api {

namespace {

// Splits at the last slash or backslash: "C:\Apps\x.exe" gives "x.exe"; a path with neither comes
// back whole.
std::string fileOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

util::json blockedRules() {
  return app::settingsStore().read([](const app::Settings& s) -> util::json {
    // No block list in the settings gives null, which the page sees apart from an empty array for
    // an existing but empty list.
    if (!s.Blocked) return nullptr;
    util::json list = util::json::array();
    for (const app::BlockRule& r : *s.Blocked)
      list.push_back({{"name", r.Name}, {"label", r.Label}, {"program", r.Program}, {"ip", r.IP}});
    return list;
  });
}

}  // namespace

util::json networkState(Server& server, network::NetworkMonitor& net) {
  network::NetworkMonitor::Snapshot snap = net.snapshot();
  network::NetworkMonitor::Counts counts = net.counts();
  util::json out = util::json::object();
  double down = 0, up = 0;
  // Without an App record the rates stay zero.
  if (server.app) {
    auto published = server.app->snapshot();
    down = published->stats.NetDown;
    up = published->stats.NetUp;
  }
  out["down"] = down;
  out["up"] = up;
  out["history"] = snap.history;
  util::json apps = util::json::array();
  // With 100 apps in the snapshot only the first kNetworkAppsShown (80) are sent, in snapshot
  // order.
  for (size_t i = 0; i < snap.apps.size() && i < kNetworkAppsShown; ++i) {
    const network::NetApp& a = snap.apps[i];
    apps.push_back({{"key", a.Key},
                    {"name", a.Name},
                    {"icon", iconURL(server, a.Path)},
                    {"count", a.Count},
                    {"servers", a.Servers},
                    {"listening", a.Listening},
                    {"blocked", a.Blocked},
                    {"file", fileOf(a.Path)}});
  }
  out["apps"] = std::move(apps);
  out["blocked"] = blockedRules();
  out["alerts"] = app::settingsStore().read([](const app::Settings& s) { return s.NetAlerts; });
  util::json fresh = util::json::array();
  util::Clock& clock = server.app ? server.app->clock : util::systemClock();
  for (const network::NewApp& n : snap.newApps)
    fresh.push_back({{"time", clockText(clock.local(n.Time))}, {"name", n.Text}});
  out["newApps"] = std::move(fresh);
  out["canBlock"] = net.canBlock();
  out["rawConns"] = counts.rawConns;
  out["updates"] = counts.updates;
  return out;
}

util::json netAppReply(Server& server, network::NetworkMonitor& net, const std::string& key) {
  auto details = net.details(key);
  // An unknown key yields JSON null rather than an error status.
  if (!details) return nullptr;
  return {{"app", toJson(*details)},
          {"icon", iconURL(server, details->Path)},
          {"home", toJson(net.homeInfo())}};
}

}  // namespace api
