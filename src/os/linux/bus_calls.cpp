/*
 * Opens sd-bus connections whose method calls are bounded by a timeout, and reads and writes
 * properties through them. openSystemBusWithin also drives the connection's handshake until it is
 * ready or the limit passes, while openSessionBus returns as soon as the bus is started. Reply and
 * Error release the reply message and the error on every return path. getProfileNames enters the
 * outer aa{sv} array and hands each dictionary to readProfileEntry until that reports the end.
 */
#include "os/linux/bus_calls.h"

#include <time.h>

#include <cstring>

namespace os::lnx {

namespace {

// Monotonic, so a change of the wall clock cannot move the handshake deadline; 2 s and 500000 ns
// give 2'000'500 µs.
uint64_t nowUsec() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1'000'000 + uint64_t(ts.tv_nsec) / 1000;
}

// Owns the reply message and drops it on scope exit, so the early returns in getProfileNames need
// no cleanup.
struct Reply {
  sd_bus_message* m = nullptr;
  ~Reply() {
    if (m) sd_bus_message_unref(m);
  }
};

// Frees whatever the failed call stored in the error, on every return path.
struct Error {
  sd_bus_error e = SD_BUS_ERROR_NULL;
  ~Error() { sd_bus_error_free(&e); }
};

// Reads the "Profile" value out of one a{sv} dictionary; other keys are skipped.
int readProfileEntry(sd_bus_message* m, std::vector<std::string>& out) {
  // Returns 0 when the outer array has no dictionary left (entering the container gives 0 at its
  // end), 1 after one dictionary, or a negative error; getProfileNames loops while it is positive.
  int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
  if (r <= 0) return r;
  while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
    const char* key = nullptr;
    if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
    const char* contents = nullptr;
    char type = 0;
    if ((r = sd_bus_message_peek_type(m, &type, &contents)) < 0) return r;
    // Profile is taken only when its variant holds a string; a Profile of any other type is
    // skipped like any other key.
    if (std::strcmp(key, "Profile") == 0 && contents && std::strcmp(contents, "s") == 0) {
      const char* value = nullptr;
      if ((r = sd_bus_message_read(m, "v", "s", &value)) < 0) return r;
      out.emplace_back(value);
    } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
      return r;
    }
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  // The loop ends with r at 0 at the dictionary's end, or negative when entering an entry failed.
  if (r < 0) return r;
  r = sd_bus_message_exit_container(m);
  return r < 0 ? r : 1;
}

}  // namespace

sd_bus* openSessionBus(const std::string& address, uint64_t timeoutUsec) {
  sd_bus* bus = nullptr;
  int r = 0;
  // An empty address opens the user's own bus; otherwise a client connection to the given address
  // is built and started.
  if (address.empty()) {
    r = sd_bus_open_user(&bus);
  } else {
    r = sd_bus_new(&bus);
    if (r >= 0) r = sd_bus_set_address(bus, address.c_str());
    if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
    if (r >= 0) r = sd_bus_start(bus);
  }
  if (r >= 0) r = sd_bus_set_method_call_timeout(bus, timeoutUsec);
  if (r < 0) {
    // Whatever was half set up is closed and released; the caller only ever sees a null.
    if (bus) sd_bus_flush_close_unref(bus);
    return nullptr;
  }
  return bus;
}

sd_bus* openSystemBusWithin(const std::string& address, uint64_t timeoutUsec) {
  sd_bus* bus = nullptr;
  int r = 0;
  if (address.empty()) {
    r = sd_bus_open_system(&bus);
  } else {
    r = sd_bus_new(&bus);
    if (r >= 0) r = sd_bus_set_address(bus, address.c_str());
    if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
    // Lets descriptors be passed on this connection; the session bus skips this step.
    if (r >= 0) r = sd_bus_negotiate_fds(bus, 1);
    if (r >= 0) r = sd_bus_start(bus);
  }
  if (r >= 0) r = sd_bus_set_method_call_timeout(bus, timeoutUsec);
  // Opening only starts the handshake; a peer that never finishes it would otherwise
  // hold the first call for sd-bus's own, much longer, limit.
  const uint64_t end = nowUsec() + timeoutUsec;
  // sd_bus_is_ready gives a positive value once ready, ending the loop with r above 0; a positive
  // sd_bus_process means work was done, so it is asked again without waiting; only when both give
  // 0 does it wait for what is left of the limit.
  while (r >= 0) {
    r = sd_bus_is_ready(bus);
    if (r != 0) break;
    r = sd_bus_process(bus, nullptr);
    if (r != 0) continue;
    uint64_t now = nowUsec();
    if (now >= end) {
      r = -1;
      break;
    }
    // A negative result ends the loop as a failure; otherwise the deadline is checked again on the
    // next pass.
    r = sd_bus_wait(bus, end - now);
  }
  if (r < 0) {
    // Without flushing: a peer that reads nothing would keep a flush waiting for ever.
    if (bus) sd_bus_close_unref(bus);
    return nullptr;
  }
  return bus;
}

void drainIncoming(sd_bus* bus) {
  // Bounded, so that a peer flooding the connection can't keep us here.
  for (int i = 0; i < 1000 && sd_bus_process(bus, nullptr) > 0; ++i) {
  }
}

std::optional<std::string> getStringProperty(sd_bus* bus, const BusObject& o, const char* name) {
  Error error;
  char* value = nullptr;
  if (sd_bus_get_property_string(bus, o.service, o.path, o.interface, name, &error.e, &value) < 0)
    return std::nullopt;
  std::string out = value ? value : "";
  // sd-bus hands back a malloc'd copy, freed here after it has been copied into out.
  std::free(value);
  return out;
}

bool setStringProperty(sd_bus* bus, const BusObject& o, const char* name,
                       const std::string& value) {
  Error error;
  return sd_bus_set_property(bus, o.service, o.path, o.interface, name, &error.e, "s",
                             value.c_str()) >= 0;
}

std::optional<std::vector<std::string>> getProfileNames(sd_bus* bus, const BusObject& o,
                                                        const char* name) {
  Error error;
  Reply reply;
  if (sd_bus_get_property(bus, o.service, o.path, o.interface, name, &error.e, &reply.m, "aa{sv}") <
      0)
    return std::nullopt;
  std::vector<std::string> names;
  // Not an array, or an error, gives none rather than an empty list.
  if (sd_bus_message_enter_container(reply.m, SD_BUS_TYPE_ARRAY, "a{sv}") <= 0) return std::nullopt;
  int r = 0;
  while ((r = readProfileEntry(reply.m, names)) > 0) {
  }
  if (r < 0) return std::nullopt;
  return names;
}

}  // namespace os::lnx
