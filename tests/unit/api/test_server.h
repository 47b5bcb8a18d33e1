#pragma once
// A Server over a platform whose only facility is a System with a settable answer to
// "are we administrator?", for the route and state tests.
#include <atomic>
#include <memory>
#include <string>

#include "api/server.h"
#include "fakes/fake_folders.h"
#include "os/platform.h"
#include "start/subsystems.h"
#include "util/subsystem.h"

namespace apitest {

class FakeSystem final : public os::System {
 public:
  std::atomic<bool> admin{false};
  bool isAdmin() override { return admin; }
  std::string exePath() override { return "/opt/quorvane/quorvane"; }
  int driveType(const std::string&) override { return os::DriveFixed; }
  std::string volumeLabel(const std::string&) override { return {}; }
  os::PowerStatus powerStatus() override { return {}; }
  uint32_t ownPid() override { return 4242; }
};

inline const std::string kToken = "0123456789abcdef0123456789abcdef";

// Reaches the program's own subsystems, registered into a list of its own.
struct TestServer {
  os::Platform platform;
  FakeSystem* system;
  api::Server server;
  util::Subsystems registered;

  explicit TestServer(int port = 47811)
      : system(new FakeSystem), server{platform, kToken, port} {
    platform.system.reset(system);
    platform.folders = std::make_unique<fakes::FakeFolders>();
    start::registerSubsystems(registered, server);
    server.subsystems = &registered;
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
};

}  // namespace apitest
