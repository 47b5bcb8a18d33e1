#include "api/network_registration.h"

#include "api/network_json.h"
#include "api/network_state.h"
#include "api/server.h"
#include "api/url.h"
#include "app/app.h"
#include "os/platform.h"
#include "settings/settings_store.h"
#include "util/tasks.h"

namespace api {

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
        auto snap = a.snapshot();
        return std::pair{snap->stats.NetDown, snap->stats.NetUp};
      },
      [tray](const std::string& title, const std::string& text) {
        if (tray) tray->balloon(title, text);
      },
      p.resolver.get(),
      p.http.get(),
      p.tracer.get(),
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
    const util::json* ip = body.contains("ip") ? &body["ip"] : nullptr;
    network::TraceStart s = net->startTrace(ip && ip->is_string() ? ip->get<std::string>() : "");
    return util::ActionResult{s.ok, s.message};
  };
  r.startSteps.push_back([net] {
    util::startTask("network monitor", [net](const util::StopToken& stop) { net->run(stop); });
  });
  return r;
}

}  // namespace api
