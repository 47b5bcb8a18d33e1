#pragma once
// The network view's records: applications with their connections, what the inspector
// shows of one of them, and what is known about a remote address.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/connections.h"
#include "util/clock.h"

namespace network {

using os::NetConn;

// What the IP-information service told about one address.
struct ServerInfo {
  std::string IP;
  std::string Host;
  std::string City, Region, Country, Org;
  double Lat = 0, Lon = 0;
  bool HasLoc = false;

  bool operator==(const ServerInfo&) const = default;
};

// One application's network use.
struct NetApp {
  std::string Key;   // executable path in lower case, else the process name in lower case
  std::string Name;
  std::string Path;
  std::vector<uint32_t> PIDs;       // in the order first seen
  std::vector<NetConn> Connections;  // rows that are not listening
  int Servers = 0;                   // distinct remote addresses among Connections
  int Count = 0;                     // Connections.size()
  std::vector<int> Listening;        // distinct local ports listened on, ascending
  bool Blocked = false;
};

// One connection as the inspector shows it.
struct ConnView : NetConn {
  std::string Host;
  std::optional<ServerInfo> Info;
  std::string Kind;  // "internet" or "local"
};

struct AppDetails : NetApp {
  std::string Company;
  std::string Started;  // "Dec 17, 9:05 AM"; empty when unknown
  double MemoryGB = 0;
  double CPU = 0;
  std::vector<ConnView> Conns;
  bool CanBlock = false;
};

// One router on a route.
struct TraceHop {
  int N = 0;
  std::string IP;    // empty when the router didn't answer
  int MS = -1;       // smallest round trip, milliseconds; -1 when none
  std::string Kind;  // "internet", "local", or empty without an address
  std::optional<ServerInfo> Info;  // filled when a trace's state is read

  bool operator==(const TraceHop&) const = default;
};

// One trace of the route to an address.
struct TraceJob {
  std::string Target;
  bool Running = false;
  std::vector<TraceHop> Hops;
  std::string Error;
  util::MonoTime started{};
};

// An application that went online for the first time.
struct NewApp {
  util::WallTime Time;
  std::string Icon = "globe";
  std::string Text;  // the application's name
};

}  // namespace network
