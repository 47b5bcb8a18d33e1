#pragma once
// An update server in memory for the updater's tests: it answers the manifest, the
// signature and the archive like an HTTP client would, writes downloads to the file the
// request names (and only within its size cap), and records every request.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "os/http_client.h"

namespace updtest {

struct Answer {
  int status = 200;
  std::string body;
  os::HttpError error = os::HttpError::none;  // a failure instead of (or after) the status
};

class FakeUpdateServer final : public os::HttpClient {
 public:
  std::map<std::string, Answer> answers;  // by URL; missing: connection refused
  std::function<void()> duringRequest;    // runs inside each request (concurrency tests)

  os::HttpResponse send(const os::HttpRequest& q) override {
    {
      std::lock_guard lock(mu_);
      requests_.push_back(q);
    }
    if (duringRequest) duringRequest();
    os::HttpResponse r;
    const auto it = answers.find(q.url);
    if (it == answers.end()) {
      r.error = os::HttpError::connectFailed;
      r.message = "connection refused";
      return r;
    }
    const Answer& a = it->second;
    r.status = a.status;
    if (a.error != os::HttpError::none) {
      r.error = a.error;
      r.message = os::httpErrorName(a.error);
      return r;
    }
    if (a.status >= 300 && a.status < 400 && !q.followRedirects) {
      r.error = os::HttpError::redirectRefused;
      return r;
    }
    if (a.body.size() > q.maxBytes) {
      r.error = os::HttpError::tooLarge;
      return r;
    }
    if (!q.saveTo.empty() && a.status / 100 == 2) {
      std::ofstream(std::filesystem::u8path(q.saveTo), std::ios::binary) << a.body;
      return r;
    }
    r.body = a.body;
    return r;
  }

  std::vector<os::HttpRequest> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  std::mutex mu_;
  std::vector<os::HttpRequest> requests_;
};

}  // namespace updtest
