// Host names and address information, looked up in the background and cached for the
// life of the program. Callers never wait: they get what the caches hold.
#include <algorithm>

#include "network/ip_info.h"
#include "network/network_monitor.h"
#include "network/public_ip.h"
#include "os/ip_address.h"

namespace network {

// Reverse-resolves a public address in the background. The canonical text is the cache key, and
// hostBusy keeps one look-up per address in flight. Once hosts holds more than kHostCacheBound
// entries, no new look-ups start; none are evicted.
void NetworkMonitor::lookupHost(const std::string& given) {
  auto address = os::canonicalIP(given);
  if (!address || !src_.resolver) return;
  {
    std::lock_guard<std::mutex> lock(mu);
    if (hosts.count(*address) || hostBusy.count(*address) || hosts.size() > kHostCacheBound)
      return;
    hostBusy.insert(*address);
  }
  queue_.push([this, a = *address] {
    std::string name = src_.resolver->nameOf(a, kNameLimit);
    // A trailing root dot is dropped, so "dns.google." is stored as "dns.google".
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name.size() > 253) name.clear();  // no host name is longer
    std::lock_guard<std::mutex> lock(mu);
    // An empty result is cached too, so a failed address is never looked up again.
    hosts[a] = name;
    hostBusy.erase(a);
  });
}

std::string NetworkMonitor::serviceBase() const {
  std::string base = src_.settings.read([](const app::Settings& s) { return s.IPInfoURL; });
  if (!app::isWebAddress(base)) base = app::kDefaultIPInfoURL;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

void NetworkMonitor::lookupInfo(const std::string& given) {
  auto address = os::canonicalIP(given);
  // Only public addresses are sent to the service, and each only once.
  if (!address || !isPublicIP(*address) || !src_.http) return;
  {
    std::lock_guard<std::mutex> lock(mu);
    if (info.count(*address) || infoBusy.count(*address)) return;
    infoBusy.insert(*address);
  }
  queue_.push([this, a = *address] {
    os::HttpRequest q;
    q.url = serviceBase() + "/" + a + "/json";
    q.deadline = kInfoDeadline;
    q.maxBytes = kInfoReplyBytes;
    q.headers = {{"Accept", "application/json"}};
    os::HttpResponse r = src_.http->send(q);
    // Only a plain success is a record: an error page's JSON ("city" of a 404) is not.
    ServerInfo record = r.ok() && r.status == 200 ? infoFromReply(a, r.body) : ServerInfo{a};
    std::lock_guard<std::mutex> lock(mu);
    info[a] = std::move(record);
    infoBusy.erase(a);
  });
}

// Returns the cached home record, else starts at most one fetch per kHomeRetry. The call that
// starts a fetch itself returns none. homeAttempt_ is set under the lock, before the push, so
// callers inside that window do not queue duplicates.
std::optional<ServerInfo> NetworkMonitor::homeInfo() {
  {
    std::lock_guard<std::mutex> lock(homeMu_);
    if (home_) return home_;
    const util::MonoTime now = src_.clock.monotonic();
    if (homeAttempt_ && now - *homeAttempt_ < kHomeRetry) return std::nullopt;
    if (!src_.http) return std::nullopt;
    homeAttempt_ = now;
  }
  queue_.push([this] { fetchHome(); });
  return std::nullopt;
}

void NetworkMonitor::fetchHome() {
  os::HttpRequest q;
  q.url = serviceBase() + "/json";
  q.deadline = kInfoDeadline;
  q.maxBytes = kInfoReplyBytes;
  q.headers = {{"Accept", "application/json"}};
  os::HttpResponse r = src_.http->send(q);
  // A failure leaves home_ empty; homeInfo retries once kHomeRetry has passed.
  if (!r.ok() || r.status != 200) return;
  auto record = homeFromReply(r.body);
  if (!record) return;
  std::lock_guard<std::mutex> lock(homeMu_);
  home_ = std::move(record);
}

// The address must be in the canonical form the cache keys use.
std::optional<ServerInfo> NetworkMonitor::infoOf(const std::string& address) const {
  std::lock_guard<std::mutex> lock(mu);
  auto it = info.find(address);
  if (it == info.end()) return std::nullopt;
  return it->second;
}

}  // namespace network
