/*
 * Runs a blocking look-up on a detached thread and waits for it only up to a limit. A shared
 * counter caps how many such threads may still be running at once. A shared state block lets a
 * late thread finish after its caller has already left.
 */
#include "os/resolver_wait.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "os/ip_address.h"

namespace os {

namespace {

// Counts look-up threads that have not finished yet, whether or not their caller is still waiting
// for them.
std::atomic<int> running{0};

struct Shared {
  std::mutex mu;
  std::condition_variable done;
  bool finished = false;
  std::string answer;
};

}  // namespace

std::string withoutTrailingDot(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

std::string lookUpWithin(std::function<std::string()> lookUp, std::chrono::milliseconds limit) {
  if (running.fetch_add(1) >= kMaxStuckLookups) {
    running.fetch_sub(1);
    return "";
  }
  // Held by both the caller and the thread, so a thread that finishes after the caller gave up
  // still writes into live memory.
  auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, lookUp = std::move(lookUp)] {
      std::string answer;
      try {
        answer = lookUp();
      } catch (...) {
      }
      running.fetch_sub(1);
      std::lock_guard<std::mutex> lock(shared->mu);
      shared->answer = std::move(answer);
      shared->finished = true;
      shared->done.notify_all();
    }).detach();
  } catch (...) {
    running.fetch_sub(1);
    return "";
  }
  std::unique_lock<std::mutex> lock(shared->mu);
  if (!shared->done.wait_for(lock, limit, [&] { return shared->finished; })) return "";
  return withoutTrailingDot(shared->answer);
}

std::string nameOfWithin(const std::string& address, std::chrono::milliseconds limit,
                         std::string (*reverseName)(const IPAddress&)) {
  auto a = parseIP(address);
  if (!a) return "";
  IPAddress target = unmapped(*a);
  return lookUpWithin([target, reverseName] { return reverseName(target); }, limit);
}

}  // namespace os
