#pragma once
// A scanner over an in-memory tree, and waiting for its scans without sleeping.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "disk/disk_scanner.h"
#include "fakes/fake_folders.h"
#include "fakes/manual_clock.h"

namespace disktest {

inline constexpr std::chrono::seconds kGenerous{60};

// Waits for cond with a generous limit; false when it never came.
inline bool eventually(const std::function<bool()>& cond) {
  const auto until = std::chrono::steady_clock::now() + kGenerous;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

struct ScanRig {
  explicit ScanRig(char sep = '/', bool ignoreCase = false) : fs(sep, ignoreCase) {}
  fakes::FakeFolders fs;
  fakes::ManualClock clock;
  disk::DiskScanner scanner{fs, clock};

  // Scans path to the end and returns the whole held tree's root.
  disk::MapNode scan(const std::string& path) {
    scanner.start(path);
    EXPECT_TRUE(scanner.waitIdle(kGenerous));
    auto root = scanner.subtree("");
    EXPECT_TRUE(root.has_value());
    return root.value_or(disk::MapNode{});
  }
};

inline const disk::MapNode* child(const disk::MapNode& n, const std::string& name) {
  for (const auto& c : n.Children)
    if (c.Name == name) return &c;
  return nullptr;
}

}  // namespace disktest
