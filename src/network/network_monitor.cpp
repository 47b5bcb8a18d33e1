/*
 * NetworkMonitor polls the IPv4 and IPv6 TCP tables and the UDP listeners every two seconds after
 * a three-second delay. groupConnections joins those rows to the process list as one NetApp per
 * executable. update publishes the apps, a combined-rate history and counts under mu, then queues
 * host look-ups and records applications seen online for the first time in the settings. details
 * builds the inspector's view on demand from the published apps, live process figures and the
 * look-up caches.
 */
#include "network/network_monitor.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "network/public_ip.h"
#include "os/ip_address.h"
#include "os/process_start.h"
#include "util/strings.h"

namespace network {

namespace {

// During the first minute of a run before FirstRunDone, applications are marked known without
// notices. What is already online at first launch is therefore not announced.
constexpr auto kQuietFirstRun = std::chrono::seconds(60);
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// At least one connected row to a public address. Listening-only or local-only applications do not
// count.
bool online(const NetApp& a) {
  return std::any_of(a.Connections.begin(), a.Connections.end(), [](const NetConn& c) {
    return c.State == "Connected" && isPublicIP(c.RemoteIP);
  });
}

}  // namespace

// For example, month 12, day 17, hour 0, minute 5 gives "Dec 17, 12:05 AM", and hour 13 gives
// "1:05 PM". A month out of range leaves the name empty.
std::string startedText(const util::LocalTime& t) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  const char* month = t.month >= 1 && t.month <= 12 ? kMonths[t.month - 1] : "";
  return util::format("%s %d, %d:%02d %s", month, t.day, h12, t.minute, t.hour < 12 ? "AM" : "PM");
}

std::vector<NetApp> groupConnections(const std::vector<NetConn>& rows,
                                     const std::vector<monitor::Proc>& procs,
                                     const std::set<std::string>& blockedPrograms,
                                     const AppNamer& namer) {
  // Rows whose PID is 0 or absent from procs are dropped.
  std::unordered_map<uint32_t, const monitor::Proc*> byPID;
  for (const monitor::Proc& p : procs) byPID.emplace(p.PID, &p);

  std::vector<NetApp> list;
  std::unordered_map<std::string, size_t> index;                 // key → place in list
  // namer is consulted once per PID per call; later rows of the same PID reuse the app index.
  std::unordered_map<uint32_t, std::pair<std::string, size_t>> ofPID;  // pid → path, app
  for (const NetConn& row : rows) {
    if (row.PID == 0) continue;
    auto found = byPID.find(row.PID);
    if (found == byPID.end()) continue;
    auto known = ofPID.find(row.PID);
    if (known == ofPID.end()) {
      const monitor::Proc& p = *found->second;
      std::string path = namer.path(p);
      // Processes of one executable share a key. Processes without a known path merge by name.
      std::string key = util::lower(path.empty() ? p.Name : path);
      auto [it, fresh] = index.try_emplace(key, list.size());
      if (fresh) {
        NetApp a;
        a.Key = key;
        a.Path = path;
        a.Name = namer.name(p, path);
        list.push_back(std::move(a));
      }
      known = ofPID.emplace(row.PID, std::pair{path, it->second}).first;
    }
    NetApp& app = list[known->second.second];
    if (std::find(app.PIDs.begin(), app.PIDs.end(), row.PID) == app.PIDs.end())
      app.PIDs.push_back(row.PID);
    // Listening rows only add their local port; they are never connections.
    if (row.State == "Listening") {
      if (std::find(app.Listening.begin(), app.Listening.end(), row.LocalPort) == app.Listening.end())
        app.Listening.push_back(row.LocalPort);
      continue;
    }
    if (!isPublicIP(row.RemoteIP) &&
        (isLoopbackOrUnspecified(row.RemoteIP) || !os::parseIP(row.RemoteIP)))
      continue;
    app.Connections.push_back(row);
  }

  std::vector<NetApp> kept;
  for (NetApp& a : list) {
    std::set<std::string> servers;
    for (const NetConn& c : a.Connections) servers.insert(c.RemoteIP);
    a.Servers = int(servers.size());
    a.Count = int(a.Connections.size());
    // Keys are lower case, so blockedPrograms must hold lower-case paths, as buildApps provides.
    a.Blocked = blockedPrograms.count(a.Key) > 0;
    std::sort(a.Listening.begin(), a.Listening.end());
    // Applications whose rows were all dropped disappear from the list.
    if (a.Count > 0 || !a.Listening.empty()) kept.push_back(std::move(a));
  }
  // Most connections come first, then by name. The stable sort keeps first-seen order for full
  // ties.
  std::stable_sort(kept.begin(), kept.end(), [](const NetApp& x, const NetApp& y) {
    if (x.Count != y.Count) return x.Count > y.Count;
    return x.Name < y.Name;
  });
  return kept;
}

NetworkMonitor::NetworkMonitor(NetworkSources sources)
    : src_(std::move(sources)), started_(src_.clock.now()) {}

void NetworkMonitor::run(const util::StopToken& stop) {
  if (stop.sleepFor(std::chrono::seconds(3))) return;
  while (!stop.stopRequested()) {
    update();
    if (stop.sleepFor(std::chrono::seconds(2))) return;
  }
}

std::vector<NetApp> NetworkMonitor::buildApps(std::vector<NetConn> rows,
                                              const std::vector<monitor::Proc>& procs,
                                              std::vector<std::string>& publicAddresses) {
  std::set<std::string> blocked = src_.settings.read([](const app::Settings& s) {
    std::set<std::string> programs;
    if (s.Blocked)
      for (const app::BlockRule& r : *s.Blocked)
        if (!r.Program.empty()) programs.insert(util::lower(r.Program));
    return programs;
  });
  const std::string svchost = "svchost.exe";
  AppNamer namer{
      [this](const monitor::Proc& p) { return src_.details.processPath(p.PID, p.CreateTime); },
      [this, &svchost](const monitor::Proc& p, const std::string& path) -> std::string {
        // PID 4 and svchost processes get fixed names instead of the friendly-name look-up.
        if (p.PID == 4) return "Windows (System)";
        if (util::lower(p.Name) == svchost) return "Windows services (svchost)";
        return src_.details.friendlyName(p.Name, path);
      }};
  std::vector<NetApp> list = groupConnections(rows, procs, blocked, namer);
  for (const NetApp& a : list)
    for (const NetConn& c : a.Connections)
      if (isPublicIP(c.RemoteIP)) publicAddresses.push_back(c.RemoteIP);
  return list;
}

void NetworkMonitor::update() {
  std::vector<NetConn> rows = src_.connections.tcpTable(os::AddressFamily::v4);
  std::vector<NetConn> v6 = src_.connections.tcpTable(os::AddressFamily::v6);
  std::vector<NetConn> udp = src_.connections.udpListeners();
  rows.insert(rows.end(), v6.begin(), v6.end());
  rows.insert(rows.end(), udp.begin(), udp.end());
  // Counted before any grouping or filtering.
  const int64_t raw = int64_t(rows.size());

  std::vector<monitor::Proc> procs = src_.processes ? src_.processes() : std::vector<monitor::Proc>{};
  std::vector<std::string> publicAddresses;
  std::vector<NetApp> list = buildApps(std::move(rows), procs, publicAddresses);
  auto [down, up] = src_.rates ? src_.rates() : std::pair<double, double>{0, 0};

  std::vector<NetApp> forCheck;
  {
    std::lock_guard<std::mutex> lock(mu);
    rawConns = raw;
    ++updates;
    apps = list;
    // One combined down-plus-up figure per update; the oldest is dropped beyond kHistoryLength.
    history.push_back(down + up);
    while (history.size() > kHistoryLength) history.pop_front();
  }
  // Both calls run after mu is released: lookupHost takes mu itself, and std::mutex is not
  // recursive.
  for (const std::string& address : publicAddresses) lookupHost(address);
  checkNewApps(list);
}

void NetworkMonitor::checkNewApps(const std::vector<NetApp>& list) {
  // quiet and NetAlerts are judged from this copy, taken before the settings are changed.
  const app::Settings copy = src_.settings.get();
  const bool quiet = !copy.FirstRunDone && src_.clock.now() - started_ < kQuietFirstRun;
  std::vector<std::string> noted;
  src_.settings.locked([&](app::Settings& s) {
    for (const NetApp& a : list) {
      if (!online(a)) continue;
      // operator[] adds a false entry for a new key, which is then set true.
      bool& known = s.KnownNetApps[a.Key];
      if (known) continue;
      known = true;
      if (!quiet) noted.push_back(a.Name);
    }
    if (!quiet && !s.FirstRunDone) s.FirstRunDone = true;
  });
  // Nothing new outside the quiet minute: a save is needed only if this call just set
  // FirstRunDone.
  if (noted.empty() && !quiet) {
    // The first update after the quiet minute may still have set FirstRunDone.
    if (!copy.FirstRunDone) src_.settings.save();
    return;
  }
  src_.settings.save();
  for (const std::string& name : noted) {
    {
      std::lock_guard<std::mutex> lock(mu);
      // Newest first; the oldest beyond kNewAppsKept is dropped.
      newApps.push_front(NewApp{src_.clock.now(), "globe", name});
      while (newApps.size() > kNewAppsKept) newApps.pop_back();
    }
    if (copy.NetAlerts && src_.balloon)
      src_.balloon("New app online", name + " connected to the internet for the first time.");
  }
}

NetworkMonitor::Snapshot NetworkMonitor::snapshot() const {
  std::lock_guard<std::mutex> lock(mu);
  return Snapshot{apps, history, newApps};
}

NetworkMonitor::Counts NetworkMonitor::counts() const {
  std::lock_guard<std::mutex> lock(mu);
  return Counts{rawConns, updates};
}

std::optional<AppDetails> NetworkMonitor::details(const std::string& key) {
  AppDetails d;
  {
    std::lock_guard<std::mutex> lock(mu);
    auto it = std::find_if(apps.begin(), apps.end(), [&](const NetApp& a) { return a.Key == key; });
    if (it == apps.end()) return std::nullopt;
    // The app is copied under mu; the slower path, version and process calls run without it.
    static_cast<NetApp&>(d) = *it;
  }
  d.Company = d.Path.empty() ? "" : src_.details.versionString(d.Path, "CompanyName");
  // Blocking needs a known path and a first PID other than 4.
  d.CanBlock = src_.canBlock && !d.Path.empty() && !d.PIDs.empty() && d.PIDs.front() != 4;
  std::optional<int64_t> earliest;
  std::vector<monitor::Proc> procs = src_.processes ? src_.processes() : std::vector<monitor::Proc>{};
  // Memory and CPU are summed over the PIDs still running. The earliest creation time among them
  // gives Started.
  for (uint32_t pid : d.PIDs) {
    auto p = std::find_if(procs.begin(), procs.end(), [&](const monitor::Proc& x) { return x.PID == pid; });
    if (p == procs.end()) continue;
    d.MemoryGB += double(p->Mem()) / kGiB;
    d.CPU += p->CPU;
    if (!earliest || p->CreateTime < *earliest) earliest = p->CreateTime;
  }
  if (earliest) {
    if (auto wall = os::processStartTime(*earliest)) d.Started = startedText(src_.clock.local(*wall));
  }
  // Information for public addresses is only queued here and shows on a later call.
  for (const NetConn& c : d.Connections) lookupInfo(c.RemoteIP);
  {
    std::lock_guard<std::mutex> lock(mu);
    for (const NetConn& c : d.Connections) {
      ConnView v;
      static_cast<NetConn&>(v) = c;
      auto h = hosts.find(c.RemoteIP);
      auto i = info.find(c.RemoteIP);
      // A non-empty reverse-lookup name wins over the service's hostname.
      if (h != hosts.end() && !h->second.empty()) v.Host = h->second;
      else if (i != info.end()) v.Host = i->second.Host;
      if (i != info.end()) v.Info = i->second;
      v.Kind = isPublicIP(c.RemoteIP) ? "internet" : "local";
      d.Conns.push_back(std::move(v));
    }
  }
  std::stable_sort(d.Conns.begin(), d.Conns.end(), [](const ConnView& x, const ConnView& y) {
    // Descending host order puts connections without a host last; ties go by address.
    if (x.Host != y.Host) return x.Host > y.Host;
    return x.RemoteIP < y.RemoteIP;
  });
  return d;
}

std::string NetworkMonitor::hostOf(const std::string& address) const {
  std::lock_guard<std::mutex> lock(mu);
  auto it = hosts.find(address);
  // Empty both for an address not yet looked up and for one that has no name.
  return it == hosts.end() ? std::string() : it->second;
}

}  // namespace network
