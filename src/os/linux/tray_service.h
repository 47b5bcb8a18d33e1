#pragma once
// The tray's side of the session bus. One task owns the connection and answers the
// panel's calls (the icon, its menu) and sends what other threads leave for it (a new
// picture or tooltip, notices, taking the icon away); they reach it through TrayShared
// and a wake-up descriptor, never by touching the connection themselves.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "os/linux/dbus_menu_layout.h"
#include "os/linux/tray_pictures.h"
#include "os/tray.h"

struct sd_bus;
struct sd_bus_slot;
struct sd_bus_vtable;
struct sd_event;
struct sd_event_source;

namespace os::lnx {

inline constexpr char kItemPath[] = "/StatusNotifierItem";
inline constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
inline constexpr char kMenuPath[] = "/MenuBar";
inline constexpr char kMenuInterface[] = "com.canonical.dbusmenu";
inline constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
inline constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
inline constexpr char kDefaultTooltip[] = "Quorvane+";

struct Notice {
  std::string title;
  std::string text;
};

// What callers and the bus task share. Guarded by mu, except wakeFd, which is set once.
struct TrayShared {
  TrayShared();
  ~TrayShared();
  TrayShared(const TrayShared&) = delete;
  TrayShared& operator=(const TrayShared&) = delete;

  // Makes the bus task look at the state. Any thread; with or without mu held.
  void wake() const;

  std::mutex mu;
  std::condition_variable changed;  // ready or finished became true
  int wakeFd = -1;

  bool boosting = false;
  std::string tooltip = kDefaultTooltip;
  std::deque<Notice> notices;
  bool stopAsked = false;  // take the icon away and end the task
  bool ready = false;      // the icon is on the bus
  bool finished = false;   // the task has ended and the connection is closed
};

// The program's pictures, ready to hand out. Fixed once the task starts.
struct TrayIcons {
  std::vector<ArgbPixmap> normal;
  std::vector<ArgbPixmap> boosting;
  RgbaPicture notice;  // shown beside notices
};

class TrayService {
 public:
  // Takes over bus (a started session bus connection).
  TrayService(sd_bus* bus, std::shared_ptr<TrayShared> shared, TrayCallbacks callbacks,
              TrayIcons icons, std::string busName);
  ~TrayService();
  TrayService(const TrayService&) = delete;
  TrayService& operator=(const TrayService&) = delete;

  // Publishes the icon, then serves the bus until asked to stop or the bus goes away.
  // Returns with the connection closed and shared->finished set.
  void serve();

  sd_bus* bus() const { return bus_; }
  const std::string& busName() const { return busName_; }
  const TrayCallbacks& callbacks() const { return callbacks_; }
  TrayShared& shared() { return *shared_; }
  const TrayIcons& icons() const { return icons_; }

  // The menu as last read; read first when it never was.
  const std::vector<MenuNode>& menu();
  uint32_t menuRevision() const { return revision_; }
  // Reads the entries again (outside the tray lock: the entries come from the program,
  // which takes its own locks). True when they differ from the last ones.
  bool refreshMenu();

  // Keeps an exported object or a match until the icon is taken away.
  void keep(sd_bus_slot* slot) { slots_.push_back(slot); }
  // Serves an interface at a path, with this service as the handlers' user data, until
  // the icon is taken away. False when the bus refuses it.
  bool exportObject(const char* path, const char* interface, const sd_bus_vtable* vtable);

 private:
  bool publish();
  void handleWake();
  void withdraw();
  static int onWake(sd_event_source*, int fd, uint32_t, void* userdata);

  sd_bus* bus_ = nullptr;
  sd_event* event_ = nullptr;
  std::shared_ptr<TrayShared> shared_;
  TrayCallbacks callbacks_;
  TrayIcons icons_;
  std::string busName_;
  std::vector<MenuNode> menu_;
  bool menuRead_ = false;
  uint32_t revision_ = 1;
  // What the panels were last told about.
  bool shownBoosting_ = false;
  std::string shownTooltip_;
  bool withdrawn_ = false;
  std::vector<sd_bus_slot*> slots_;
};

// status_notifier_item.cpp: the icon's object, and registering it with the panel's
// watcher now and whenever a watcher appears.
bool exportStatusNotifierItem(TrayService& s);
bool followWatcher(TrayService& s);
void emitNewIcon(TrayService& s);
void emitNewToolTip(TrayService& s);

// dbus_menu.cpp: the menu's object.
bool exportDbusMenu(TrayService& s);
void emitLayoutUpdated(TrayService& s);

// notifications.cpp: a notice through the desktop's notification service; the reply
// is not waited for.
void sendNotice(TrayService& s, Notice notice);

// The ids of the program's on/off entries (Autopilot, start with the system, the
// desktop widget), which show a check box even while off.
const std::set<int>& checkableMenuIds();

}  // namespace os::lnx
