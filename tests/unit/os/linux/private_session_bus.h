#pragma once
// A session bus of the test's own (a dbus-daemon on a socket in a temporary folder)
// and peers on it that answer on a thread of their own, for testing what the program
// publishes on the session bus.
#include <signal.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "linux_test_support.h"
#include "os/linux/child_process.h"

namespace linuxtest {

class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const TempFolder& tmp) : socket_(tmp / "bus") {
    const std::string config = tmp / "bus.conf";
    // Nothing is started on demand: every service a test needs, it starts itself.
    writeText(config,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n"
              "  <type>session</type>\n"
              "  <listen>unix:path=" +
                  socket_ +
                  "</listen>\n"
                  "  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n");
    auto child = os::lnx::startChild("dbus-daemon", {"--config-file=" + config, "--nofork"});
    pid_ = child.pid;
    // The socket file appears before the daemon listens on it: ready once it answers.
    started_ = child.started() && waitFor([&] {
                 sd_bus* probe = connect();
                 if (probe) sd_bus_flush_close_unref(probe);
                 return probe != nullptr;
               });
  }
  ~PrivateSessionBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      os::lnx::reapChild(pid_);
    }
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool started() const { return started_; }
  std::string address() const { return "unix:path=" + socket_; }

  // A connection for calls from the test's own thread.
  sd_bus* connect() const {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return nullptr;
    if (sd_bus_set_address(bus, address().c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0 || sd_bus_set_method_call_timeout(bus, 5'000'000) < 0) {
      sd_bus_flush_close_unref(bus);
      return nullptr;
    }
    return bus;
  }

 private:
  std::string socket_;
  pid_t pid_ = -1;
  bool started_ = false;
};

// A connection that is set up on the test's thread (names, objects, matches), then
// answers on a thread of its own from serve() until it is destroyed.
class BusPeer {
 public:
  explicit BusPeer(const PrivateSessionBus& bus)
      : bus_(bus.connect()), stopFd_(::eventfd(0, EFD_CLOEXEC)) {}
  virtual ~BusPeer() {
    stop();
    for (sd_bus_slot* s : slots_) sd_bus_slot_unref(s);
    if (bus_) sd_bus_flush_close_unref(bus_);
    ::close(stopFd_);
  }
  BusPeer(const BusPeer&) = delete;
  BusPeer& operator=(const BusPeer&) = delete;

  bool connected() const { return bus_ != nullptr; }

 protected:
  sd_bus* bus() const { return bus_; }
  void keep(sd_bus_slot* slot) { slots_.push_back(slot); }

  // Ends the answering thread. Peers call it first in their own destructor, before
  // what their handlers touch is gone.
  void stop() {
    if (!thread_.joinable()) return;
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(stopFd_, &one, sizeof one);
    thread_.join();
  }

  void serve() {
    thread_ = std::thread([this] {
      sd_event* e = nullptr;
      if (sd_event_new(&e) < 0) return;
      sd_bus_attach_event(bus_, e, 0);
      sd_event_add_io(
          e, nullptr, stopFd_, EPOLLIN,
          [](sd_event_source* s, int, uint32_t, void*) {
            return sd_event_exit(sd_event_source_get_event(s), 0);
          },
          nullptr);
      sd_event_loop(e);
      sd_bus_detach_event(bus_);
      sd_event_unref(e);
    });
  }

 private:
  sd_bus* bus_ = nullptr;
  int stopFd_ = -1;
  std::vector<sd_bus_slot*> slots_;
  std::thread thread_;
};

}  // namespace linuxtest
