// The icon itself: org.kde.StatusNotifierItem at /StatusNotifierItem, and its
// registration with the panel's org.kde.StatusNotifierWatcher.
#include <systemd/sd-bus.h>

#include <cstring>

#include "os/linux/tray_service.h"
#include "util/tasks.h"

namespace os::lnx {

namespace {

// In microseconds, as sd_bus_call_async takes them: five seconds for the watcher to answer a
// registration, whose reply is never looked at.
constexpr uint64_t kRegisterTimeoutUsec = 5'000'000;

// Every callback here takes its userdata to be a TrayService; followWatcher passes &s for its
// match.
TrayService& service(void* userdata) { return *static_cast<TrayService*>(userdata); }

// Writes the a(iiay) array the icon properties use, one struct of width, height and ARGB bytes per
// pixmap. The first negative sd-bus result is returned at the top of the next round or after the
// loop, without closing the array. An empty list still gives a valid empty array.
int appendPixmaps(sd_bus_message* m, const std::vector<ArgbPixmap>& pixmaps) {
  int r = sd_bus_message_open_container(m, 'a', "(iiay)");
  for (const ArgbPixmap& p : pixmaps) {
    if (r < 0) return r;
    r = sd_bus_message_open_container(m, 'r', "iiay");
    if (r >= 0) r = sd_bus_message_append(m, "ii", int32_t(p.width), int32_t(p.height));
    if (r >= 0) r = sd_bus_message_append_array(m, 'y', p.argb.data(), p.argb.size());
    if (r >= 0) r = sd_bus_message_close_container(m);
  }
  if (r < 0) return r;
  return sd_bus_message_close_container(m);
}

// The lock is held only for the copy, so the reply is built without the shared mutex.
bool showsBoosting(TrayService& s) {
  std::lock_guard lock(s.shared().mu);
  return s.shared().boosting;
}

std::string tooltipText(TrayService& s) {
  std::lock_guard lock(s.shared().mu);
  return s.shared().tooltip;
}

// The texts that never change; the names without a value of theirs are empty.
int getConstText(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                 void*, sd_bus_error*) {
  // The default for IconName, OverlayIconName and AttentionIconName, which share this getter in
  // kItemVtable.
  const char* value = "";
  if (std::strcmp(property, "Category") == 0) value = "ApplicationStatus";
  else if (std::strcmp(property, "Id") == 0) value = "quorvane";
  else if (std::strcmp(property, "Title") == 0) value = "Quorvane+";
  else if (std::strcmp(property, "Status") == 0) value = "Active";
  return sd_bus_message_append(reply, "s", value);
}

int getMenuPath(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                sd_bus_error*) {
  // Panels read the menu from this separate object; ItemIsMenu stays false, so a primary click
  // arrives as Activate.
  return sd_bus_message_append(reply, "o", kMenuPath);
}

int getFalse(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
             sd_bus_error*) {
  return sd_bus_message_append(reply, "b", 0);
}

int getZero(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
            sd_bus_error*) {
  return sd_bus_message_append(reply, "i", int32_t(0));
}

int getNoPixmaps(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                 sd_bus_error*) {
  // The overlay and attention pixmaps are always an empty array.
  return appendPixmaps(reply, {});
}

int getIconPixmap(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                  void* userdata, sd_bus_error*) {
  // The boosting set is shown only while the shared flag is set and that set has pixmaps;
  // otherwise the normal set is used. Which one is chosen is decided at each read, after
  // emitNewIcon.
  TrayService& s = service(userdata);
  const bool boosting = showsBoosting(s);
  const auto& icons = s.icons();
  return appendPixmaps(reply, boosting && !icons.boosting.empty() ? icons.boosting : icons.normal);
}

int getToolTip(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
               void* userdata, sd_bus_error*) {
  const std::string title = tooltipText(service(userdata));
  // The tooltip struct is icon name, icon pixmaps, title and body; only the title is filled, from
  // the shared text.
  int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
  if (r >= 0) r = sd_bus_message_append(reply, "s", "");
  if (r >= 0) r = appendPixmaps(reply, {});
  if (r >= 0) r = sd_bus_message_append(reply, "ss", title.c_str(), "");
  if (r >= 0) r = sd_bus_message_close_container(reply);
  return r;
}

int onActivate(sd_bus_message* m, void* userdata, sd_bus_error*) {
  const TrayCallbacks& cb = service(userdata).callbacks();
  // Opening the window takes the program's locks and starts a browser: never on the
  // bus's own task.
  if (cb.open) util::startTask("tray open", cb.open);
  // Answered at once, whether or not an open callback exists; the opening runs in its own task.
  return sd_bus_reply_method_return(m, nullptr);
}

// Middle clicks, scrolling and a request for the menu need no answer of their own:
// panels draw the menu from the Menu object.
int onIgnoredGesture(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, nullptr);
}

// Properties flagged CONST may be cached by clients; IconPixmap and ToolTip carry no flag, and
// emitNewIcon and emitNewToolTip ask panels to fetch them again.
const sd_bus_vtable kItemVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", getConstText, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", getConstText, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", getConstText, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", getConstText, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("WindowId", "i", getZero, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", getConstText, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", getIconPixmap, 0, 0),
    SD_BUS_PROPERTY("OverlayIconName", "s", getConstText, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", getNoPixmaps, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconName", "s", getConstText, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", getNoPixmaps, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", getToolTip, 0, 0),
    SD_BUS_PROPERTY("ItemIsMenu", "b", getFalse, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Menu", "o", getMenuPath, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("Activate", "ii", "", onActivate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", onIgnoredGesture, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", onIgnoredGesture, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", onIgnoredGesture, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
    SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END};

void registerWithWatcher(TrayService& s) {
  // Registers this connection's bus name with the watcher, sent without a reply handler, so a
  // missing or failing watcher changes nothing here; a later owner change tries again.
  sd_bus_message* m = nullptr;
  if (sd_bus_message_new_method_call(s.bus(), &m, kWatcherName, kWatcherPath, kWatcherName,
                                     "RegisterStatusNotifierItem") < 0)
    return;
  // No watcher is started for us: the panel brings its own, and the name's appearance
  // brings us back here.
  if (sd_bus_message_set_auto_start(m, 0) >= 0 &&
      sd_bus_message_append(m, "s", s.busName().c_str()) >= 0)
    sd_bus_call_async(s.bus(), nullptr, m, nullptr, nullptr, kRegisterTimeoutUsec);
  // Released on every path, including a failed append; the queued call keeps its own reference.
  sd_bus_message_unref(m);
}

int onWatcherOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
  const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) < 0) return 0;
  // The match already filters on arg0; an empty new owner means the watcher left, and nothing is
  // sent until one appears.
  if (!name || std::strcmp(name, kWatcherName) != 0) return 0;
  // A watcher that started, or started again after its panel restarted, knows nothing
  // of us yet.
  if (newOwner && *newOwner) registerWithWatcher(service(userdata));
  return 0;
}

int onWatchInstalled(sd_bus_message*, void* userdata, sd_bus_error*) {
  // Only now can no watcher appear unseen: turn to the one already there, if any.
  registerWithWatcher(service(userdata));
  return 0;
}

}  // namespace

bool exportStatusNotifierItem(TrayService& s) {
  return s.exportObject(kItemPath, kItemInterface, kItemVtable);
}

bool followWatcher(TrayService& s) {
  // The match covers NameOwnerChanged for the watcher name only. Once the bus has installed it,
  // onWatchInstalled registers with any watcher already running; later ones arrive through
  // onWatcherOwnerChanged. keep holds the slot so the match lasts, and s must outlive it.
  sd_bus_slot* slot = nullptr;
  const std::string match =
      "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
      "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
      std::string(kWatcherName) + "'";
  if (sd_bus_add_match_async(s.bus(), &slot, match.c_str(), onWatcherOwnerChanged, onWatchInstalled,
                             &s) < 0)
    return false;
  s.keep(slot);
  return true;
}

void emitNewIcon(TrayService& s) {
  // The signal carries no data; a failed emit is ignored and only leaves panels with the old icon.
  sd_bus_emit_signal(s.bus(), kItemPath, kItemInterface, "NewIcon", nullptr);
}

void emitNewToolTip(TrayService& s) {
  sd_bus_emit_signal(s.bus(), kItemPath, kItemInterface, "NewToolTip", nullptr);
}

}  // namespace os::lnx
