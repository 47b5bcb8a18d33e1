/*
 * Converts the network monitor's records into the JSON objects the page reads, one overload per
 * record, with field names in lower camel case. The overloads nest: app details reuse the
 * connection and server-info conversions for each connection view, and trace state reuses
 * server-info for every hop and for the home record.
 */
#include "api/network_json.h"

namespace api {

util::json toJson(const network::ServerInfo& s) {
  return {{"ip", s.IP},           {"host", s.Host}, {"city", s.City},
          {"region", s.Region},   {"country", s.Country}, {"org", s.Org},
          {"lat", s.Lat},         {"lon", s.Lon},   {"hasLoc", s.HasLoc}};
}

util::json toJson(const std::optional<network::ServerInfo>& s) {
  // An absent record becomes JSON null, so the page gets the key with a null value rather than no
  // key.
  return s ? toJson(*s) : util::json(nullptr);
}

util::json toJson(const network::NetConn& c) {
  return {{"pid", c.PID},         {"proto", c.Proto},           {"localIP", c.LocalIP},
          {"localPort", c.LocalPort}, {"remoteIP", c.RemoteIP}, {"remotePort", c.RemotePort},
          {"state", c.State}};
}

util::json toJson(const network::AppDetails& d) {
  util::json conns = util::json::array();
  for (const network::ConnView& v : d.Conns) {
    // The base connection fields come from the NetConn overload; the view's host, info and kind
    // are then added to that same object.
    util::json c = toJson(static_cast<const network::NetConn&>(v));
    c["host"] = v.Host;
    c["info"] = toJson(v.Info);
    c["kind"] = v.Kind;
    conns.push_back(std::move(c));
  }
  return {{"key", d.Key},
          {"name", d.Name},
          {"path", d.Path},
          {"pids", d.PIDs},
          {"servers", d.Servers},
          {"count", d.Count},
          {"listening", d.Listening},
          {"blocked", d.Blocked},
          {"company", d.Company},
          {"started", d.Started},
          {"memoryGB", d.MemoryGB},
          {"cpu", d.CPU},
          {"conns", std::move(conns)},
          {"canBlock", d.CanBlock}};
}

util::json toJson(const network::TraceState& t) {
  // With nothing traced, only the target and a true "none" flag are sent; running, error, hops and
  // home are left out.
  if (t.none) return {{"target", t.job.Target}, {"none", true}};
  util::json hops = util::json::array();
  for (const network::TraceHop& h : t.job.Hops)
    hops.push_back({{"n", h.N}, {"ip", h.IP}, {"ms", h.MS}, {"kind", h.Kind}, {"info", toJson(h.Info)}});
  return {{"target", t.job.Target},
          {"running", t.job.Running},
          {"error", t.job.Error},
          {"seconds", t.seconds},
          {"hops", std::move(hops)},
          {"home", toJson(t.home)}};
}

}  // namespace api
