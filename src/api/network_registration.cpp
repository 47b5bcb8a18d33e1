/*
 * Wires the network monitor into the program: newNetworkMonitor builds it from the server's
 * platform and App record, and networkRegistration adds the state section, two routes, the trace
 * action and a start step running the monitor's loop as a task. Block actions, which share one
 * BlockRules with a BlockKeeper task, are added only when a firewall exists.
 */
#include "api/network_registration.h"

#include "api/network_json.h"
#include "api/network_state.h"
#include "api/server.h"
#include "api/url.h"
#include "app/app.h"
#include "network/block_keeper.h"
#include "network/block_rules.h"
#include "os/platform.h"
#include "settings/settings_store.h"
#include "util/tasks.h"

namespace api {

namespace {

// Empty when the field is missing or not a string, so handlers pass an empty key, ip, label or
// rule on rather than failing.
std::string textParam(const util::json& body, const char* name) {
  const auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The block actions and the firewall's settings program; the rules are kept in force by a
// task of their own.
void addBlockActions(util::Registration& r, Server& server,
                     std::shared_ptr<network::NetworkMonitor> net) {
  os::Firewall* firewall = server.platform.firewall.get();
  // Without a firewall no block action, no openFirewall action and no keeper task is registered.
  if (!firewall) return;
  auto rules =
      std::make_shared<network::BlockRules>(*firewall, app::settingsStore(), os::terms());
  r.actions["net.blockApp"] = [net, rules](const util::json& body) {
    // The path comes from the monitor's own list, never from the request.
    const std::string key = textParam(body, "key");
    // Only apps in the monitor's current snapshot can be blocked; an unknown key falls through to
    // the "isn't connected" failure.
    for (const network::NetApp& a : net->snapshot().apps) {
      if (a.Key != key) continue;
      network::BlockReply b = rules->blockApp(a.Name, a.Path);
      return util::ActionResult{b.ok, b.ok ? a.Name + " is blocked from the internet." : b.message};
    }
    return util::ActionResult{false, "That app isn't connected any more."};
  };
  r.actions["net.blockServer"] = [rules](const util::json& body) {
    network::BlockReply b = rules->blockServer(textParam(body, "ip"), textParam(body, "label"));
    return util::ActionResult{b.ok, b.ok ? "Blocked." : b.message};
  };
  r.actions["net.unblock"] = [rules](const util::json& body) {
    network::BlockReply b = rules->unblock(textParam(body, "rule"));
    return util::ActionResult{b.ok, b.message};
  };
  r.actions["app.openFirewall"] = [firewall](const util::json&) {
    firewall->openSettings();
    return util::ActionResult{true, ""};
  };
  app::App& a = *server.app;
  // The keeper reaches processes and their paths through the App record captured by reference.
  auto keeper = std::make_shared<network::BlockKeeper>(network::BlockKeeper{
      *rules, *firewall, [&a] { return a.procs.snapshot(); },
      [&a](const monitor::Proc& p) { return a.details.processPath(p.PID, p.CreateTime); }});
  // The keeper's task starts with the other start steps, not here; shared pointers keep keeper and
  // rules alive inside the lambdas.
  r.startSteps.push_back([keeper, rules] {
    util::startTask("block rules", [keeper, rules](const util::StopToken& stop) { keeper->run(stop); });
  });
}

}  // namespace

std::shared_ptr<network::NetworkMonitor> newNetworkMonitor(Server& server) {
  app::App& a = *server.app;
  os::Platform& p = server.platform;
  os::Tray* tray = p.tray.get();
  network::NetworkSources src{
      *p.connections,
      a.details,
      app::settingsStore(),
      a.clock,
      [&a] { return a.procs.snapshot(); },
      [&a] {
        // Each call reads the latest published snapshot and hands back its down and up rates as a
        // pair.
        auto snap = a.snapshot();
        return std::pair{snap->stats.NetDown, snap->stats.NetUp};
      },
      [tray](const std::string& title, const std::string& text) {
        // With no tray the balloon is dropped.
        if (tray) tray->balloon(title, text);
      },
      p.resolver.get(),
      p.http.get(),
      p.tracer.get(),
      p.firewall && p.firewall->canBlock(),
  };
  return std::make_shared<network::NetworkMonitor>(std::move(src));
}

util::Registration networkRegistration(Server& server,
                                       std::shared_ptr<network::NetworkMonitor> net) {
  util::Registration r;
  r.subsystem = "network";
  r.sections.push_back({"network", "network", [&server, net] { return networkState(server, *net); }});
  r.routes["/api/netapp"] = [&server, net](const util::RouteRequest& q) {
    util::json reply = netAppReply(server, *net, queryParam(q.query, "key"));
    return util::RouteReply{200, "application/json", util::toJsonText(reply) + "\n"};
  };
  r.routes["/api/trace"] = [net](const util::RouteRequest& q) {
    util::json reply = toJson(net->traceState(queryParam(q.query, "ip")));
    return util::RouteReply{200, "application/json", util::toJsonText(reply) + "\n"};
  };
  r.actions["net.trace"] = [net](const util::json& body) {
    // A missing or non-string ip starts the trace with an empty string; the monitor's reply
    // decides ok and message.
    const util::json* ip = body.contains("ip") ? &body["ip"] : nullptr;
    network::TraceStart s = net->startTrace(ip && ip->is_string() ? ip->get<std::string>() : "");
    return util::ActionResult{s.ok, s.message};
  };
  r.startSteps.push_back([net] {
    util::startTask("network monitor", [net](const util::StopToken& stop) { net->run(stop); });
  });
  addBlockActions(r, server, net);
  return r;
}

}  // namespace api
