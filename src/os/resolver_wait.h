#pragma once
// The time limit around a blocking look-up shared by both platforms' resolvers: the
// look-up runs on a thread of its own, the caller waits up to the limit, and at most
// kMaxStuck look-ups may still be running after their caller gave up.
#include <chrono>
#include <functional>
#include <string>

namespace os {

inline constexpr int kMaxStuckLookups = 8;

std::string lookUpWithin(std::function<std::string()> lookUp, std::chrono::milliseconds limit);

struct IPAddress;
// Resolver::nameOf for both platforms: address read by the strict reader, an IPv4-mapped
// address looked up as the IPv4 address it stands for, reverseName run within the limit.
std::string nameOfWithin(const std::string& address, std::chrono::milliseconds limit,
                         std::string (*reverseName)(const IPAddress&));

// "host.example." → "host.example".
std::string withoutTrailingDot(std::string name);

}  // namespace os
