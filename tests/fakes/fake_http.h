#pragma once
// An HTTP client that answers from a table set by the test and records every request.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "os/http_client.h"

namespace fakes {

class FakeHttp final : public os::HttpClient {
 public:
  std::map<std::string, os::HttpResponse> replies;  // by URL; missing: connectFailed

  os::HttpResponse send(const os::HttpRequest& q) override {
    std::lock_guard<std::mutex> l(mu_);
    requests_.push_back(q);
    auto it = replies.find(q.url);
    if (it != replies.end()) return it->second;
    os::HttpResponse r;
    r.error = os::HttpError::connectFailed;
    return r;
  }
  std::vector<os::HttpRequest> requests() const {
    std::lock_guard<std::mutex> l(mu_);
    return requests_;
  }
  static os::HttpResponse json(std::string body, int status = 200) {
    os::HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }

 private:
  mutable std::mutex mu_;
  std::vector<os::HttpRequest> requests_;
};

}  // namespace fakes
