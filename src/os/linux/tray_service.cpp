#include "os/linux/tray_service.h"

#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>
#include <unistd.h>

namespace os::lnx {

TrayShared::TrayShared() { wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

TrayShared::~TrayShared() {
  if (wakeFd >= 0) ::close(wakeFd);
}

void TrayShared::wake() const {
  if (wakeFd < 0) return;
  uint64_t one = 1;
  // A full counter already wakes the task; nothing is lost when this write fails.
  [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
}

const std::set<int>& checkableMenuIds() {
  static const std::set<int> ids = {3, 4, 7};
  return ids;
}

TrayService::TrayService(sd_bus* bus, std::shared_ptr<TrayShared> shared, TrayCallbacks callbacks,
                         TrayIcons icons, std::string busName)
    : bus_(bus),
      shared_(std::move(shared)),
      callbacks_(std::move(callbacks)),
      icons_(std::move(icons)),
      busName_(std::move(busName)) {}

TrayService::~TrayService() {
  for (sd_bus_slot* slot : slots_) sd_bus_slot_unref(slot);
  if (bus_) {
    if (event_) sd_bus_detach_event(bus_);
    sd_bus_flush_close_unref(bus_);
  }
  if (event_) sd_event_unref(event_);
}

const std::vector<MenuNode>& TrayService::menu() {
  if (!menuRead_) refreshMenu();
  return menu_;
}

bool TrayService::refreshMenu() {
  std::vector<MenuItem> items;
  if (callbacks_.menu) items = callbacks_.menu();
  std::vector<MenuNode> nodes = menuNodes(items, checkableMenuIds());
  menuRead_ = true;
  if (nodes == menu_) return false;
  menu_ = std::move(nodes);
  ++revision_;
  return true;
}

bool TrayService::publish() {
  if (sd_event_new(&event_) < 0) return false;
  if (sd_bus_attach_event(bus_, event_, SD_EVENT_PRIORITY_NORMAL) < 0) return false;
  // The session ending closes the bus; the icon then ends with it.
  if (sd_bus_set_exit_on_disconnect(bus_, 1) < 0) return false;
  if (sd_event_add_io(event_, nullptr, shared_->wakeFd, EPOLLIN, &TrayService::onWake, this) < 0)
    return false;
  if (!exportStatusNotifierItem(*this) || !exportDbusMenu(*this)) return false;
  // The name comes last: a panel that sees it may ask for the objects at once.
  if (sd_bus_request_name(bus_, busName_.c_str(), 0) < 0) return false;
  return followWatcher(*this);
}

void TrayService::serve() {
  {
    std::lock_guard lock(shared_->mu);
    shownBoosting_ = shared_->boosting;
    shownTooltip_ = shared_->tooltip;
  }
  const bool published = shared_->wakeFd >= 0 && publish();
  {
    std::lock_guard lock(shared_->mu);
    shared_->ready = published;
  }
  shared_->changed.notify_all();
  // What changed while the icon was being published is announced once the loop runs.
  if (published) {
    shared_->wake();
    sd_event_loop(event_);
  }

  withdraw();
  if (bus_) {
    if (event_) sd_bus_detach_event(bus_);
    sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
  }
  {
    std::lock_guard lock(shared_->mu);
    shared_->finished = true;
    shared_->notices.clear();
  }
  shared_->changed.notify_all();
}

void TrayService::withdraw() {
  // Without the objects and the name, every panel drops the icon at once.
  for (sd_bus_slot* slot : slots_) sd_bus_slot_unref(slot);
  slots_.clear();
  if (bus_ && !withdrawn_) sd_bus_release_name(bus_, busName_.c_str());
  withdrawn_ = true;
}

int TrayService::onWake(sd_event_source*, int fd, uint32_t, void* userdata) {
  uint64_t count = 0;
  [[maybe_unused]] auto n = ::read(fd, &count, sizeof count);
  static_cast<TrayService*>(userdata)->handleWake();
  return 0;
}

void TrayService::handleWake() {
  bool stop = false, boosting = false;
  std::string tooltip;
  std::deque<Notice> notices;
  {
    std::lock_guard lock(shared_->mu);
    stop = shared_->stopAsked;
    boosting = shared_->boosting;
    tooltip = shared_->tooltip;
    notices.swap(shared_->notices);
  }
  if (stop) {
    // Before the loop ends: ending it closes the connection, after which the name
    // would linger until the bus noticed.
    withdraw();
    sd_event_exit(event_, 0);
    return;
  }
  if (boosting != shownBoosting_) {
    shownBoosting_ = boosting;
    emitNewIcon(*this);
    // A boost starting or ending renames the Boost entry; panels that keep the menu
    // between showings learn it now.
    if (refreshMenu()) emitLayoutUpdated(*this);
  }
  if (tooltip != shownTooltip_) {
    shownTooltip_ = tooltip;
    emitNewToolTip(*this);
  }
  for (Notice& n : notices) sendNotice(*this, std::move(n));
}

bool TrayService::exportObject(const char* path, const char* interface,
                               const sd_bus_vtable* vtable) {
  sd_bus_slot* slot = nullptr;
  if (sd_bus_add_object_vtable(bus_, &slot, path, interface, vtable, this) < 0) return false;
  keep(slot);
  return true;
}

}  // namespace os::lnx
