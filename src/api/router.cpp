#include "api/router.h"

#include "api/actions.h"
#include "api/embedded_files.h"
#include "api/request_check.h"
#include "api/server.h"
#include "api/state.h"
#include "api/url.h"
#include "app/app.h"
#include "os/platform.h"
#include "settings/settings_store.h"

namespace api {

namespace {

HttpReply plainText(int status, std::string text) {
  HttpReply r;
  r.status = status;
  r.contentType = "text/plain; charset=utf-8";
  r.body = std::move(text);
  return r;
}

HttpReply jsonReply(const util::json& value) {
  HttpReply r;
  writeJSON(r, value);
  return r;
}

// The page's own files: the Host must be right, no token is needed.
HttpReply serveFile(const Target& target) {
  if (target.path == "/index.html") {
    HttpReply r;
    r.status = 301;
    r.location = target.rawQuery.empty() ? "/" : "/?" + target.rawQuery;
    return r;
  }
  const std::string path = target.path == "/" ? std::string("/index.html") : target.path;
  const EmbeddedFile* file = findEmbeddedFile(path);
  if (file == nullptr) return notFound();
  HttpReply r;
  r.contentType = std::string(contentTypeFor(path));
  r.cacheControl = "no-cache";
  r.body.assign(reinterpret_cast<const char*>(file->data), file->size);
  return r;
}

// Paths whose subsystems are not part of the program yet: the page asks them already and
// gets no map, no details and no trace until a subsystem registers the path.
bool isAwaitedRoute(const std::string& path) {
  return path == "/api/diskmap" || path == "/api/netapp" || path == "/api/trace";
}

HttpReply awaitedReply(const std::string&) { return jsonReply(nullptr); }

// The icon of the program at "path", from the program's cache of them when it runs.
HttpReply iconReply(Server& server, const Target& target) {
  const std::string path = queryParam(target.query, "path");
  std::optional<std::string> png;
  if (!path.empty()) {
    if (server.app) png = server.app->details.iconPNG(path);
    else if (server.platform.processes) png = server.platform.processes->iconPNG(path);
  }
  if (!png || png->empty()) return notFound();
  HttpReply r;
  r.contentType = "image/png";
  r.cacheControl = "max-age=3600";
  r.body = std::move(*png);
  return r;
}

HttpReply routeReply(const util::RouteHandler& route, const HttpRequest& request,
                     const Target& target) {
  util::RouteReply r = route(util::RouteRequest{request.method, target.path, target.query,
                                                request.body});
  HttpReply reply;
  reply.status = r.status;
  reply.contentType = r.contentType;
  reply.cacheControl = "no-store";
  reply.body = std::move(r.body);
  return reply;
}

// The state document for the "tab" query text, made again only when the App published a
// tick, the settings were written or a request may have changed something since it was last
// made for that tab, and at least every StateCache::kMaxAge for what the subsystems publish.
HttpReply stateReply(Server& server, std::string_view tab) {
  StateStamp stamp;
  if (server.app) stamp.published = server.app->snapshot();
  stamp.settingsWrites = app::settingsStore().writes();
  stamp.requests = server.stateCache.changes();
  const util::Clock& clock = server.app ? server.app->clock : util::systemClock();
  HttpReply r;
  r.contentType = "application/json";
  r.cacheControl = "no-store";
  auto make = [&] { return util::toJsonText(state(server, tab)) + "\n"; };
  const std::string key = stateKey(server, tab);
  r.body = key.empty() ? make() : *server.stateCache.text(key, stamp, clock.monotonic(), make);
  return r;
}

HttpReply postAction(Server& server, const HttpRequest& request) {
  // Only a POST acts; anything else is answered and does nothing.
  if (request.method != "POST") return HttpReply{};
  util::json body = util::parseJsonBounded(request.body, kMaxActionJsonDepth);
  if (body.is_discarded() || !body.is_object())
    return jsonReply({{"ok", false}, {"message", "Bad request"}});
  ActionReply a = action(server, body);
  return jsonReply({{"ok", a.ok}, {"message", a.message}});
}

}  // namespace

void writeJSON(HttpReply& reply, const util::json& value) {
  reply.contentType = "application/json";
  reply.cacheControl = "no-store";
  reply.body = util::toJsonText(value) + "\n";
}

HttpReply forbidden() { return plainText(403, "forbidden"); }

HttpReply notFound() { return plainText(404, "404 page not found"); }

namespace {

bool isApiPath(const Server& server, const std::string& path) {
  return path == "/api/state" || path == "/api/action" || path == "/api/icon" || isAwaitedRoute(path) ||
         (server.subsystems && server.subsystems->route(path));
}

}  // namespace

std::optional<HttpReply> refusalOfHead(Server& server, const HttpRequest& head) {
  // Only origin-form targets ("/path?query") name a resource of ours.
  if (head.target.empty() || head.target[0] != '/') return plainText(400, "bad request");
  if (!checkHost(head.host, server.port)) return forbidden();
  const Target target = parseTarget(head.target);
  if (isApiPath(server, target.path) &&
      !tokenMatches(presentedToken(head.xToken, target.query), server.token))
    return forbidden();
  return std::nullopt;
}

HttpReply handle(Server& server, const HttpRequest& request) {
  if (auto refusal = refusalOfHead(server, request)) return *refusal;

  Target target = parseTarget(request.target);
  const std::string& path = target.path;
  if (!isApiPath(server, path)) return serveFile(target);

  // Whatever a POST changes shows in the next state document.
  if (request.method == "POST") server.stateCache.changed();
  if (path == "/api/state") return stateReply(server, queryParam(target.query, "tab"));
  if (path == "/api/action") return postAction(server, request);
  if (path == "/api/icon") return iconReply(server, target);
  if (const util::RouteHandler* route = server.subsystems ? server.subsystems->route(path) : nullptr)
    return routeReply(*route, request, target);
  return awaitedReply(path);
}

}  // namespace api
