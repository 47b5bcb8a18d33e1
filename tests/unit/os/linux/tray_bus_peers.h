/*
 * Fakes the desktop side of a tray icon, each fake a BusPeer on a private session bus. FakeWatcher
 * exports org.kde.StatusNotifierWatcher; it records the service names passed to
 * RegisterStatusNotifierItem and the member names of StatusNotifierItem and dbusmenu signals.
 * FakeNotifications exports org.freedesktop.Notifications, answers GetCapabilities from a list
 * given at construction and records each Notify call. Each constructor returns early when not
 * connected, then adds its handlers, hands their slots to keep(), requests its well-known name and
 * calls serve(); the destructor calls stop(). readEntry reads a dbusmenu layout node and its
 * children recursively into MenuEntry.
 */
#pragma once
// The other side of the tray icon on a private session bus: a panel's
// StatusNotifierWatcher, a notification service that records what it is told, and a
// reader of dbusmenu layouts as a panel reads them.
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "private_session_bus.h"

namespace traytest {

using Value = std::variant<std::string, bool, int32_t>;

// The panel's side: org.kde.StatusNotifierWatcher, and the signals of every item.
class FakeWatcher : public linuxtest::BusPeer {
 public:
  // The object and matches are added before the name is requested and serve() runs. A slot is kept
  // only when its add succeeded, so a failed add leaves that handler out.
  explicit FakeWatcher(const linuxtest::PrivateSessionBus& b) : BusPeer(b) {
    if (!connected()) return;
    sd_bus_slot* slot = nullptr;
    // `this` is the userdata the static handlers cast back.
    if (sd_bus_add_object_vtable(bus(), &slot, "/StatusNotifierWatcher",
                                 "org.kde.StatusNotifierWatcher", kVtable, this) >= 0)
      keep(slot);
    // Catches signals of this interface from any sender on the bus, not only one item.
    if (sd_bus_add_match(bus(), &slot, "type='signal',interface='org.kde.StatusNotifierItem'",
                         onSignal, this) >= 0)
      keep(slot);
    if (sd_bus_add_match(bus(), &slot, "type='signal',interface='com.canonical.dbusmenu'", onSignal,
                         this) >= 0)
      keep(slot);
    // With no flags the request fails if another peer already owns the name, and named() then
    // reports false.
    named_ = sd_bus_request_name(bus(), "org.kde.StatusNotifierWatcher", 0) >= 0;
    serve();
  }
  ~FakeWatcher() override { stop(); }

  bool named() const { return named_; }
  std::vector<std::string> registered() const {
    std::lock_guard lock(mu_);
    return registered_;
  }
  // Counts by member name only; senders and arguments are not kept.
  int signalCount(const std::string& member) const {
    std::lock_guard lock(mu_);
    return int(std::count(signals_.begin(), signals_.end(), member));
  }

 private:
  // Stores the single string argument as given, then sends an empty method return so the caller's
  // call completes.
  static int onRegister(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const char* service = nullptr;
    int r = sd_bus_message_read(m, "s", &service);
    if (r < 0) return r;
    auto* self = static_cast<FakeWatcher*>(userdata);
    {
      std::lock_guard lock(self->mu_);
      self->registered_.push_back(service);
    }
    return sd_bus_reply_method_return(m, nullptr);
  }
  // Returning 0 lets any other match on the bus see the same signal.
  static int onSignal(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<FakeWatcher*>(userdata);
    std::lock_guard lock(self->mu_);
    self->signals_.push_back(sd_bus_message_get_member(m));
    return 0;
  }
  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0), SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", onRegister, 0),
      SD_BUS_VTABLE_END};

  bool named_ = false;
  mutable std::mutex mu_;
  std::vector<std::string> registered_;
  std::vector<std::string> signals_;
};

// One recorded Notify call. imageBytes is the length of the image-data pixel array; the image's
// rowstride, alpha flag and bits per sample are read but not kept.
struct NotifyCall {
  std::string app, icon, summary, body;
  uint32_t replaces = 0;
  int32_t expire = 0;
  int32_t imageWidth = 0, imageHeight = 0, imageChannels = 0;
  size_t imageBytes = 0;
};

// org.freedesktop.Notifications, recording each notice.
class FakeNotifications : public linuxtest::BusPeer {
 public:
  // caps are answered in order, as given, by GetCapabilities.
  FakeNotifications(const linuxtest::PrivateSessionBus& b, std::vector<std::string> caps)
      : BusPeer(b), caps_(std::move(caps)) {
    if (!connected()) return;
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_object_vtable(bus(), &slot, "/org/freedesktop/Notifications",
                                 "org.freedesktop.Notifications", kVtable, this) >= 0)
      keep(slot);
    named_ = sd_bus_request_name(bus(), "org.freedesktop.Notifications", 0) >= 0;
    serve();
  }
  ~FakeNotifications() override { stop(); }

  bool named() const { return named_; }
  std::vector<NotifyCall> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  // Builds the reply by hand for a list of any length. Each step runs only while r is
  // non-negative, so the first error skips the rest and is returned. The reply is unreffed on
  // every path once created.
  static int onCapabilities(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<FakeNotifications*>(userdata);
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(m, &reply);
    if (r < 0) return r;
    r = sd_bus_message_open_container(reply, 'a', "s");
    for (const auto& c : self->caps_)
      if (r >= 0) r = sd_bus_message_append(reply, "s", c.c_str());
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
  }

  // Expects the cursor on the hint's variant holding (width, height, rowstride, has-alpha, bits,
  // channels, bytes). A zero from entering means nothing to enter and becomes -EINVAL. On success
  // the cursor is left after the variant.
  static int readImage(sd_bus_message* m, NotifyCall& call) {
    int r = sd_bus_message_enter_container(m, 'v', "(iiibiiay)");
    if (r <= 0) return r < 0 ? r : -EINVAL;
    int32_t rowstride = 0, bits = 0;
    // sd-bus reads a "b" value into an int, so alpha is an int rather than a bool.
    int alpha = 0;
    const void* data = nullptr;
    if ((r = sd_bus_message_enter_container(m, 'r', "iiibiiay")) < 0) return r;
    if ((r = sd_bus_message_read(m, "iiibii", &call.imageWidth, &call.imageHeight, &rowstride,
                                 &alpha, &bits, &call.imageChannels)) < 0)
      return r;
    // data points into the message and is not kept; only the byte count is.
    if ((r = sd_bus_message_read_array(m, 'y', &data, &call.imageBytes)) < 0) return r;
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    return sd_bus_message_exit_container(m);
  }

  // Reads the fixed arguments, skips the actions, walks the hints (reading image-data and skipping
  // others), then reads the timeout. A call is recorded only when all of it parses; a negative
  // return goes back to the caller as an error. Every notice is answered with id 7.
  static int onNotify(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<FakeNotifications*>(userdata);
    NotifyCall call;
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    int r = sd_bus_message_read(m, "susss", &app, &call.replaces, &icon, &summary, &body);
    if (r < 0) return r;
    // The strings point into the message, so they are copied into the record here.
    call.app = app, call.icon = icon, call.summary = summary, call.body = body;
    if ((r = sd_bus_message_skip(m, "as")) < 0) return r;
    if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
    // Entering gives 0 at the end of the hints, ending the loop. A negative result also ends it
    // and is returned just after.
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
      const char* key = nullptr;
      if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
      r = std::string(key) == "image-data" ? readImage(m, call) : sd_bus_message_skip(m, "v");
      if (r < 0) return r;
      if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
    if ((r = sd_bus_message_read(m, "i", &call.expire)) < 0) return r;
    {
      std::lock_guard lock(self->mu_);
      self->calls_.push_back(call);
    }
    return sd_bus_reply_method_return(m, "u", uint32_t(7));
  }

  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0), SD_BUS_METHOD("GetCapabilities", "", "as", onCapabilities, 0),
      SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", onNotify, 0), SD_BUS_VTABLE_END};

  std::vector<std::string> caps_;
  bool named_ = false;
  mutable std::mutex mu_;
  std::vector<NotifyCall> calls_;
};

// A layout node with its id, its string, bool or int32 properties by name, and its children in
// order.
struct MenuEntry {
  int32_t id = 0;
  std::map<std::string, Value> props;
  std::vector<MenuEntry> children;
};

// Reads one dbusmenu layout node (id, properties, children) from a reply.
inline int readEntry(sd_bus_message* m, MenuEntry& e) {
  // Expects the cursor on the node's (ia{sv}av) struct and leaves it after the struct. A property
  // of any type but s, b or i fails the whole read with -EINVAL.
  int r = sd_bus_message_enter_container(m, 'r', "ia{sv}av");
  if (r < 0 || (r = sd_bus_message_read(m, "i", &e.id)) < 0) return r;
  if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
  while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
    const char* key = nullptr;
    char type = 0;
    const char* contents = nullptr;
    if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
    // On a variant this gives 'v' and the contained signature, which picks the read below.
    if ((r = sd_bus_message_peek_type(m, &type, &contents)) < 0) return r;
    const std::string sig = contents ? contents : "";
    if (sig == "s") {
      const char* s = nullptr;
      // Reading "v" with its inner type goes through the variant in one call, so only the dict
      // entry needs exiting.
      r = sd_bus_message_read(m, "v", "s", &s);
      e.props[key] = std::string(s ? s : "");
    } else if (sig == "b") {
      int b = 0;
      r = sd_bus_message_read(m, "v", "b", &b);
      e.props[key] = bool(b);
    } else if (sig == "i") {
      int32_t i = 0;
      r = sd_bus_message_read(m, "v", "i", &i);
      e.props[key] = i;
    } else {
      return -EINVAL;
    }
    if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
  if ((r = sd_bus_message_enter_container(m, 'a', "v")) < 0) return r;
  // Each child is a variant holding a node, read by recursion, so the depth follows the menu's
  // nesting. Entering gives 0 at the end of the array.
  while ((r = sd_bus_message_enter_container(m, 'v', "(ia{sv}av)")) > 0) {
    MenuEntry child;
    if ((r = readEntry(m, child)) < 0) return r;
    e.children.push_back(std::move(child));
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  // Closes the children array, then the node's struct.
  if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
  return sd_bus_message_exit_container(m);
}

struct Pixmap {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> argb;
};

}  // namespace traytest
