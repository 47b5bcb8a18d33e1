#include "os/linux/power.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "os/linux/bus_calls.h"
#include "os/linux/factory.h"

namespace os::lnx {

namespace {

// power-profiles-daemon under its current name, then under the name it had before 0.20.
constexpr BusObject kProfileServices[] = {
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles",
     "org.freedesktop.UPower.PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles"},
};
constexpr BusObject kLogin = {"org.freedesktop.login1", "/org/freedesktop/login1",
                              "org.freedesktop.login1.Manager"};

constexpr const char* kPerformance = "performance";
constexpr const char* kHoldReason = "Quorvane+ is boosting an app";
constexpr const char* kApplicationId = "quorvane";
constexpr const char* kMessage = "Power mode set to Best performance";

// A hold's handle: the cookie, which service gave it, and a bit that keeps it from
// ever being 0 (which means "no handle").
constexpr uint64_t kHoldBit = 1ull << 32;
constexpr uint64_t kServiceShift = 33;

// The first profile service that answers, with its active profile.
struct FoundService {
  const BusObject* object = nullptr;
  std::string active;
};

FoundService findProfileService(sd_bus* bus) {
  for (const BusObject& o : kProfileServices) {
    if (auto active = getStringProperty(bus, o, "ActiveProfile")) return {&o, *active};
  }
  return {};
}

bool offers(sd_bus* bus, const BusObject& o, const std::string& profile) {
  auto names = getProfileNames(bus, o, "Profiles");
  return names && std::find(names->begin(), names->end(), profile) != names->end();
}

std::optional<uint32_t> holdProfile(sd_bus* bus, const BusObject& o) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(bus, o.service, o.path, o.interface, "HoldProfile", &error, &reply,
                             "sss", kPerformance, kHoldReason, kApplicationId);
  sd_bus_error_free(&error);
  uint32_t cookie = 0;
  if (r >= 0) r = sd_bus_message_read(reply, "u", &cookie);
  if (reply) sd_bus_message_unref(reply);
  if (r < 0) return std::nullopt;
  return cookie;
}

}  // namespace

LinuxPower::LinuxPower(PowerOptions options) : options_(std::move(options)) {}

LinuxPower::~LinuxPower() {
  for (int fd : inhibitors_) ::close(fd);
  // Every call waited for its answer, so nothing is left to send; a flush could only
  // wait on a peer that stopped reading.
  if (bus_) sd_bus_close_unref(bus_);
}

sd_bus* LinuxPower::bus() {
  if (bus_ && sd_bus_is_open(bus_) <= 0) {
    // The bus went away (and every hold with it); a new connection starts afresh.
    sd_bus_close_unref(bus_);
    bus_ = nullptr;
  }
  if (!bus_) bus_ = openSystemBusWithin(options_.systemBus, options_.callTimeoutUsec);
  if (bus_) drainIncoming(bus_);
  return bus_;
}

std::optional<PowerChange> LinuxPower::setBestPerformance(const RecordFirst& recordFirst) {
  std::lock_guard lock(mu_);
  sd_bus* b = bus();
  if (!b) return std::nullopt;
  FoundService found = findProfileService(b);
  if (!found.object || found.active == kPerformance) return std::nullopt;
  const BusObject& o = *found.object;
  if (!offers(b, o, kPerformance)) return std::nullopt;

  if (auto cookie = holdProfile(b, o)) {
    const uint64_t service = uint64_t(&o - kProfileServices);
    return PowerChange{kMessage, "", "", kHoldBit | (service << kServiceShift) | *cookie};
  }
  // Without holds the active profile is switched, and the one before is recorded so
  // that the next start can put it back if this run ends abruptly.
  PowerChange change{kMessage, found.active, "", 0};
  if (recordFirst) recordFirst(change);
  if (!setStringProperty(b, o, "ActiveProfile", kPerformance)) return std::nullopt;
  return change;
}

void LinuxPower::restore(const PowerChange& change) {
  std::lock_guard lock(mu_);
  if (change.handle & kHoldBit) {
    const uint64_t service = change.handle >> kServiceShift;
    const uint32_t cookie = uint32_t(change.handle);
    sd_bus* b = bus();
    if (b && service < std::size(kProfileServices)) {
      const BusObject& o = kProfileServices[service];
      sd_bus_error error = SD_BUS_ERROR_NULL;
      sd_bus_call_method(b, o.service, o.path, o.interface, "ReleaseProfile", &error, nullptr, "u",
                         cookie);
      sd_bus_error_free(&error);
    }
  }
  if (!change.restoreMode.empty()) switchBack(change.restoreMode);
}

void LinuxPower::restoreAfterCrash(const std::string& mode, const std::string& plan) {
  std::lock_guard lock(mu_);
  if (!mode.empty()) switchBack(mode);
}

void LinuxPower::switchBack(const std::string& profile) {
  sd_bus* b = bus();
  if (!b) return;
  FoundService found = findProfileService(b);
  // A profile the user chose since is theirs to keep; an unknown name is not passed on.
  if (!found.object || found.active != kPerformance || profile == kPerformance) return;
  if (!offers(b, *found.object, profile)) return;
  setStringProperty(b, *found.object, "ActiveProfile", profile);
}

std::optional<uint64_t> LinuxPower::keepAwake(const std::string& reason) {
  std::lock_guard lock(mu_);
  sd_bus* b = bus();
  if (!b) return std::nullopt;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(b, kLogin.service, kLogin.path, kLogin.interface, "Inhibit", &error,
                             &reply, "ssss", "sleep", "Quorvane+", reason.c_str(), "block");
  sd_bus_error_free(&error);
  int fd = -1;
  if (r >= 0 && sd_bus_message_read(reply, "h", &fd) >= 0 && fd >= 0)
    // The message owns its descriptor; ours must also stay out of child processes,
    // which would otherwise keep the machine awake after the release.
    fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  else fd = -1;
  if (reply) sd_bus_message_unref(reply);
  if (fd < 0) return std::nullopt;
  inhibitors_.insert(fd);
  return uint64_t(fd);
}

void LinuxPower::allowSleep(uint64_t request) {
  std::lock_guard lock(mu_);
  // Only a descriptor handed out here is closed, never whatever number is passed.
  if (request <= uint64_t(INT32_MAX) && inhibitors_.erase(int(request))) ::close(int(request));
}

bool LinuxPower::preferHighPerformanceGPU(const std::string&) { return false; }

std::unique_ptr<Power> makePower() { return std::make_unique<LinuxPower>(); }

}  // namespace os::lnx
