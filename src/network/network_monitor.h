#pragma once
// Which applications use the network, and with whom. Every two seconds `update` reads
// the connection tables, groups the rows by application, keeps a short history of the
// machine's network rate and notices applications that reach the internet for the first
// time. `mu` guards the lists; an update builds its list without it and swaps it in.
// Lock order: `mu` is never held while the settings lock, the tables or a look-up is taken.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "monitor/proc.h"
#include "monitor/process_details.h"
#include "network/net_types.h"
#include "os/connections.h"
#include "os/http_client.h"
#include "os/resolver.h"
#include "os/tracer.h"
#include "network/lookup_queue.h"
#include "settings/settings_store.h"
#include "util/clock.h"
#include "util/tasks.h"

namespace network {

// What the monitor reads from the rest of the program, handed in by whoever owns it.
struct NetworkSources {
  os::Connections& connections;
  monitor::ProcessDetails& details;  // paths, display names, company names
  app::SettingsStore& settings;
  util::Clock& clock;
  // A copy of the latest process table with its rates.
  std::function<std::vector<monitor::Proc>()> processes;
  // The machine's download and upload rates, bytes a second.
  std::function<std::pair<double, double>()> rates;
  // A tray balloon (title, text); may be empty.
  std::function<void(const std::string&, const std::string&)> balloon;
  // Host names and the IP-information service; either may be null (nothing is looked up).
  os::Resolver* resolver = nullptr;
  os::HttpClient* http = nullptr;
  os::Tracer* tracer = nullptr;
  // Whether this system can hold block rules at all; no application can be blocked without.
  bool canBlock = false;
};

inline constexpr size_t kLookupWorkers = 4;
inline constexpr size_t kHostCacheBound = 5000;
inline constexpr auto kNameLimit = std::chrono::seconds(3);
inline constexpr auto kInfoDeadline = std::chrono::seconds(6);
inline constexpr uint64_t kInfoReplyBytes = 64 * 1024;
inline constexpr auto kHomeRetry = std::chrono::minutes(5);
inline constexpr auto kTraceReuse = std::chrono::seconds(120);
inline constexpr auto kTraceLimit = std::chrono::seconds(90);
inline constexpr size_t kTraceHopsKept = 64;

// What /api/trace shows of one address.
struct TraceState {
  bool none = true;  // no trace of the address was ever started
  TraceJob job;      // hops with their cached information
  int64_t seconds = 0;
  std::optional<ServerInfo> home;
};

struct TraceStart {
  bool ok = false;
  std::string message;
};

inline constexpr size_t kHistoryLength = 30;
inline constexpr size_t kNewAppsKept = 20;

class NetworkMonitor {
 public:
  explicit NetworkMonitor(NetworkSources sources);
  // Ends running traces and waits for them.
  ~NetworkMonitor();
  NetworkMonitor(const NetworkMonitor&) = delete;
  NetworkMonitor& operator=(const NetworkMonitor&) = delete;

  struct Snapshot {
    std::vector<NetApp> apps;
    std::deque<double> history;  // oldest first
    std::deque<NewApp> newApps;  // newest first
  };
  struct Counts {
    int64_t rawConns = 0;
    int64_t updates = 0;
  };

  // Updates every 2 seconds until a stop is asked for; the first after a 3-second wait.
  void run(const util::StopToken& stop);
  // One update, followed by the host-name requests and the check for new applications.
  void update();
  // Notes the applications online for the first time; called after each update.
  void checkNewApps(const std::vector<NetApp>& apps);

  Snapshot snapshot() const;
  Counts counts() const;
  std::optional<AppDetails> details(const std::string& key);

  // Host names and address information, filled in the background (none until known).
  void lookupHost(const std::string& address);
  void lookupInfo(const std::string& address);
  std::optional<ServerInfo> homeInfo();
  std::string hostOf(const std::string& address) const;
  std::optional<ServerInfo> infoOf(const std::string& address) const;
  // The most look-ups that ran at once so far.
  size_t mostLookupsAtOnce() const { return queue_.mostAtOnce(); }

  // Route traces: at most one job per address, reused for 120 s after its start.
  TraceStart startTrace(const std::string& address);
  TraceState traceState(const std::string& address);

  util::WallTime started() const { return started_; }
  bool canBlock() const { return src_.canBlock; }

 private:
  std::vector<NetApp> buildApps(std::vector<NetConn> rows,
                                const std::vector<monitor::Proc>& procs,
                                std::vector<std::string>& publicAddresses);

  // The service's base address from the settings, without a trailing slash.
  std::string serviceBase() const;
  void fetchHome();

  NetworkSources src_;
  util::WallTime started_;

  void runTrace(const std::string& target, const util::StopToken& stop);

  std::mutex traceMu_;  // the trace lock; never held while taking `mu`
  std::condition_variable traceDone_;
  std::map<std::string, TraceJob> traces_;
  int tracesRunning_ = 0;
  bool closing_ = false;

  std::mutex homeMu_;  // the home lock
  std::optional<ServerInfo> home_;
  std::optional<util::MonoTime> homeAttempt_;

  mutable std::mutex mu;
  std::vector<NetApp> apps;
  std::map<std::string, std::string> hosts;
  std::set<std::string> hostBusy;
  std::map<std::string, ServerInfo> info;
  std::set<std::string> infoBusy;
  std::deque<double> history;
  int64_t rawConns = 0;
  int64_t updates = 0;
  std::deque<NewApp> newApps;

  // Last member: destroyed first, so no look-up outlives the caches it writes.
  LookupQueue queue_{kLookupWorkers, "network look-up"};
};

// The applications of one set of rows, sorted by connections (most first), then name.
// blockedPrograms holds the lower-cased program paths of the block rules.
struct AppNamer {
  std::function<std::string(const monitor::Proc&)> path;
  std::function<std::string(const monitor::Proc&, const std::string& path)> name;
};
std::vector<NetApp> groupConnections(const std::vector<NetConn>& rows,
                                     const std::vector<monitor::Proc>& procs,
                                     const std::set<std::string>& blockedPrograms,
                                     const AppNamer& namer);

// "Dec 17, 9:05 AM".
std::string startedText(const util::LocalTime& t);

}  // namespace network
