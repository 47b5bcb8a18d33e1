#include "os/linux/tray.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "os/linux/bus_calls.h"
#include "os/linux/factory.h"
#include "os/linux/tray_service.h"
#include "util/tasks.h"

namespace os::lnx {

namespace {

// Notices kept while the icon is still being put up.
constexpr size_t kWaitingNotices = 8;

constexpr int kNoticePictureSize = 48;


TrayIcons loadIcons(const TrayPictures& pictures) {
  TrayIcons icons;
  icons.normal = trayPixmaps(pictures.normalPng, kTrayIconSizes);
  icons.boosting = trayPixmaps(pictures.boostingPng, kTrayIconSizes);
  if (auto picture = decodePicture(pictures.normalPng))
    icons.notice = scaledPicture(*picture, kNoticePictureSize);
  return icons;
}

// Panels tell items apart by this name; the counter keeps two icons of one process
// apart.
std::string itemBusName() {
  static std::atomic<int> count{0};
  return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
}

}  // namespace

LinuxTray::LinuxTray(TrayOptions options)
    : options_(std::move(options)), shared_(std::make_shared<TrayShared>()) {}

LinuxTray::~LinuxTray() { stopAndWait(); }

void LinuxTray::run(TrayCallbacks callbacks, TrayPictures pictures) {
  {
    std::lock_guard lock(shared_->mu);
    if (started_) return;
    started_ = true;
  }
  sd_bus* bus = openSessionBus(options_.sessionBus, options_.callTimeoutUsec);
  if (!bus) return;  // no session: the program runs without an icon
  std::string name = itemBusName();
  {
    std::lock_guard lock(shared_->mu);
    serving_ = true;
  }
  auto service =
      std::make_shared<TrayService>(bus, shared_, std::move(callbacks), loadIcons(pictures), name);
  // At quit the icon is withdrawn before the program ends, as remove() would.
  util::startTask("tray", [service, shared = shared_](const util::StopToken& stop) {
    stop.onStop([shared] {
      {
        std::lock_guard lock(shared->mu);
        shared->stopAsked = true;
      }
      shared->wake();
    });
    service->serve();
  });

  std::unique_lock lock(shared_->mu);
  // A bus that does not answer leaves the icon to come later, if ever; start-up goes on.
  shared_->changed.wait_for(lock, std::chrono::microseconds(options_.callTimeoutUsec * 2),
                            [&] { return shared_->ready || shared_->finished; });
  if (shared_->ready) busName_ = name;
}

void LinuxTray::update(bool boosting, const std::string& tooltip) {
  std::lock_guard lock(shared_->mu);
  const std::string text = tooltip.empty() ? kDefaultTooltip : tooltip;
  if (boosting == shared_->boosting && text == shared_->tooltip) return;
  shared_->boosting = boosting;
  shared_->tooltip = text;
  shared_->wake();
}

void LinuxTray::balloon(const std::string& title, const std::string& text) {
  std::lock_guard lock(shared_->mu);
  if (shared_->finished || shared_->stopAsked) return;
  // A notice asked for while the icon is still being put up waits for it (the loop's first
  // wake sends it); a few are kept, the oldest going first, so an icon that never comes up
  // holds no more.
  if (shared_->notices.size() == kWaitingNotices) shared_->notices.pop_front();
  shared_->notices.push_back({title, text});
  if (shared_->ready) shared_->wake();
}

void LinuxTray::remove() { stopAndWait(); }

std::string LinuxTray::busName() const {
  std::lock_guard lock(shared_->mu);
  return busName_;
}

void LinuxTray::stopAndWait() {
  std::unique_lock lock(shared_->mu);
  if (!serving_) return;
  shared_->stopAsked = true;
  shared_->wake();
  shared_->changed.wait_for(lock, std::chrono::microseconds(options_.callTimeoutUsec * 2),
                            [&] { return shared_->finished; });
}

std::unique_ptr<Tray> makeTray() { return std::make_unique<LinuxTray>(); }

}  // namespace os::lnx
