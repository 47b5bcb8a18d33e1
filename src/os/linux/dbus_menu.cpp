// The icon's menu: com.canonical.dbusmenu at /MenuBar. Panels read the entries from
// here and draw the menu themselves; a chosen entry comes back as a "clicked" event.
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstring>

#include "os/linux/tray_service.h"
#include "util/tasks.h"

namespace os::lnx {

namespace {

// The dbusmenu protocol version reported by the Version property.
constexpr uint32_t kProtocolVersion = 3;

TrayService& service(void* userdata) { return *static_cast<TrayService*>(userdata); }

// Owns the array filled by sd_bus_message_read_strv: a null-terminated list of malloc'd strings,
// freed one by one and then the array itself.
struct StringList {
  char** items = nullptr;
  ~StringList() {
    if (!items) return;
    for (char** p = items; *p; ++p) free(*p);
    free(items);
  }
  // An empty list asks for every property.
  bool wants(const std::string& name) const {
    if (!items || !*items) return true;
    for (char** p = items; *p; ++p)
      if (name == *p) return true;
    return false;
  }
};

// The value goes out wrapped in a variant; a bool is passed as int because sd-bus reads "b" from
// the varargs as an int.
int appendValue(sd_bus_message* m, const MenuValue& v) {
  if (auto* s = std::get_if<std::string>(&v)) return sd_bus_message_append(m, "v", "s", s->c_str());
  if (auto* b = std::get_if<bool>(&v)) return sd_bus_message_append(m, "v", "b", int(*b));
  return sd_bus_message_append(m, "v", "i", std::get<int32_t>(v));
}

// Builds the a{sv} dictionary. Each loop pass checks r first, so the first failure stops any
// further entries; an empty property list or an empty wanted match still gives a closed, empty
// dictionary.
int appendProperties(sd_bus_message* m, const std::vector<MenuProperty>& props,
                     const StringList& wanted) {
  int r = sd_bus_message_open_container(m, 'a', "{sv}");
  for (const MenuProperty& p : props) {
    if (r < 0) return r;
    if (!wanted.wants(p.name)) continue;
    r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(m, "s", p.name.c_str());
    if (r >= 0) r = appendValue(m, p.value);
    if (r >= 0) r = sd_bus_message_close_container(m);
  }
  if (r < 0) return r;
  return sd_bus_message_close_container(m);
}

// One (ia{sv}av) node; the children are leaves.
int appendNode(sd_bus_message* m, int32_t id, const std::vector<MenuProperty>& props,
               const std::vector<MenuNode>& children, const StringList& wanted) {
  // Each child is wrapped in a variant and appended with an empty child list, so the tree sent out
  // is at most two levels deep: the node and its leaves.
  int r = sd_bus_message_open_container(m, 'r', "ia{sv}av");
  if (r >= 0) r = sd_bus_message_append(m, "i", id);
  if (r >= 0) r = appendProperties(m, props, wanted);
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "v");
  for (const MenuNode& child : children) {
    if (r < 0) return r;
    r = sd_bus_message_open_container(m, 'v', "(ia{sv}av)");
    if (r >= 0) r = appendNode(m, child.id, child.properties, {}, wanted);
    if (r >= 0) r = sd_bus_message_close_container(m);
  }
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

// The properties of node id (0: the root); null when there is no such node.
const std::vector<MenuProperty>* propertiesOf(TrayService& s, int32_t id) {
  // The root's properties are built once, on the first call, and shared by every later call.
  static const std::vector<MenuProperty> root = menuRootProperties();
  if (id == 0) return &root;
  const MenuNode* node = findNode(s.menu(), id);
  return node ? &node->properties : nullptr;
}

int unknownId(sd_bus_error* error, int32_t id) {
  return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "No menu entry %d", int(id));
}

// An entry with no "enabled" property counts as enabled.
bool enabled(const MenuNode& node) {
  for (const MenuProperty& p : node.properties)
    if (p.name == "enabled") return std::get<bool>(p.value);
  return true;
}

// One event for node id; false when there is no such node.
bool handleEvent(TrayService& s, int32_t id, const char* eventId) {
  // Events on the root are accepted and do nothing.
  if (id == 0) return true;
  const MenuNode* node = findNode(s.menu(), id);
  if (!node) return false;
  // Only a "clicked" event on an enabled entry with a nonzero command does anything; every other
  // event on a known entry is acknowledged without action.
  if (std::strcmp(eventId, "clicked") != 0 || node->command == 0 || !enabled(*node)) return true;
  const auto& command = s.callbacks().command;
  // The entries quit, boost and open windows: all take the program's locks, so they
  // run on a task of their own and the bus keeps answering.
  if (command) util::startTask("tray command", [command, c = node->command] { command(c); });
  return true;
}

// Answers GetLayout(parent, depth, property names) with the menu revision and the requested node.
int getLayout(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  TrayService& s = service(userdata);
  int32_t parent = 0, depth = 0;
  StringList wanted;
  int r = sd_bus_message_read(m, "ii", &parent, &depth);
  if (r >= 0) r = sd_bus_message_read_strv(m, &wanted.items);
  if (r < 0) return r;
  // The entries are read every time a panel asks, so it never shows stale ones.
  s.refreshMenu();
  const std::vector<MenuProperty>* props = propertiesOf(s, parent);
  if (!props) return unknownId(error, parent);
  sd_bus_message* reply = nullptr;
  r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  static const std::vector<MenuNode> none;
  // Only the root lists children, and only for a nonzero depth; -1 and 1 both give one level. For
  // example GetLayout(0, -1, []) returns every entry as a leaf under the root, while GetLayout(5,
  // 0, []) returns entry 5 alone.
  const auto& children = parent == 0 && depth != 0 ? s.menu() : none;
  r = sd_bus_message_append(reply, "u", s.menuRevision());
  if (r >= 0) r = appendNode(reply, parent, *props, children, wanted);
  // A null bus sends the reply on the bus its message belongs to; the reply is unreferenced on
  // every path after it was created.
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// Answers GetGroupProperties(ids, property names) with an (id, properties) pair for each known id.
int getGroupProperties(sd_bus_message* m, void* userdata, sd_bus_error*) {
  TrayService& s = service(userdata);
  const void* data = nullptr;
  size_t size = 0;
  StringList wanted;
  int r = sd_bus_message_read_array(m, 'i', &data, &size);
  if (r >= 0) r = sd_bus_message_read_strv(m, &wanted.items);
  if (r < 0) return r;
  // The array's size comes in bytes, so it is divided by the size of an int32 to count ids.
  std::vector<int32_t> ids(static_cast<const int32_t*>(data),
                           static_cast<const int32_t*>(data) + size / sizeof(int32_t));
  // No ids: every entry.
  if (ids.empty())
    for (const MenuNode& n : s.menu()) ids.push_back(n.id);
  sd_bus_message* reply = nullptr;
  r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  r = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
  for (int32_t id : ids) {
    const std::vector<MenuProperty>* props = propertiesOf(s, id);
    // After a failure the rest of the ids are skipped and the error is returned without closing
    // the array.
    if (!props || r < 0) continue;  // unknown ids are left out
    r = sd_bus_message_open_container(reply, 'r', "ia{sv}");
    if (r >= 0) r = sd_bus_message_append(reply, "i", id);
    if (r >= 0) r = appendProperties(reply, *props, wanted);
    if (r >= 0) r = sd_bus_message_close_container(reply);
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// Answers GetProperty(id, name) with the single value, or an error naming the id or the missing
// property.
int getProperty(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  TrayService& s = service(userdata);
  int32_t id = 0;
  const char* name = nullptr;
  int r = sd_bus_message_read(m, "is", &id, &name);
  if (r < 0) return r;
  const std::vector<MenuProperty>* props = propertiesOf(s, id);
  if (!props) return unknownId(error, id);
  auto it = std::find_if(props->begin(), props->end(),
                         [&](const MenuProperty& p) { return p.name == name; });
  if (it == props->end())
    return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "Menu entry %d has no %s", int(id),
                             name);
  sd_bus_message* reply = nullptr;
  r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  r = appendValue(reply, it->value);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// An unknown id is answered with an error; otherwise the reply is empty.
int onEvent(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  int32_t id = 0;
  const char* eventId = nullptr;
  int r = sd_bus_message_read(m, "is", &id, &eventId);
  if (r < 0) return r;
  if (!handleEvent(service(userdata), id, eventId)) return unknownId(error, id);
  return sd_bus_reply_method_return(m, nullptr);
}

// Each (isvu) event is handled in turn; its data variant and timestamp are skipped. The loop ends
// when entering the next struct returns 0 at the array's end. The call fails only when every event
// named an unknown id: events for ids 3 and 99, with 99 unknown, reply [99], while events for 99
// alone give an error. An empty array replies with an empty list.
int onEventGroup(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  TrayService& s = service(userdata);
  std::vector<int32_t> unknown;
  size_t count = 0;
  int r = sd_bus_message_enter_container(m, 'a', "(isvu)");
  while (r >= 0 && (r = sd_bus_message_enter_container(m, 'r', "isvu")) > 0) {
    int32_t id = 0;
    const char* eventId = nullptr;
    if ((r = sd_bus_message_read(m, "is", &id, &eventId)) < 0) break;
    if ((r = sd_bus_message_skip(m, "vu")) < 0) break;
    if ((r = sd_bus_message_exit_container(m)) < 0) break;
    ++count;
    if (!handleEvent(s, id, eventId)) unknown.push_back(id);
  }
  if (r >= 0) r = sd_bus_message_exit_container(m);
  if (r < 0) return r;
  if (count > 0 && unknown.size() == count) return unknownId(error, unknown.front());
  sd_bus_message* reply = nullptr;
  r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  r = sd_bus_message_append_array(reply, 'i', unknown.data(), unknown.size() * sizeof(int32_t));
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// Answers AboutToShow(id) with whether refreshMenu reported a change, so the panel knows to fetch
// the layout again.
int onAboutToShow(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  TrayService& s = service(userdata);
  int32_t id = 0;
  int r = sd_bus_message_read(m, "i", &id);
  if (r < 0) return r;
  if (!propertiesOf(s, id)) return unknownId(error, id);
  // The answer tells the panel whether to read the layout again before showing it.
  return sd_bus_reply_method_return(m, "b", int(s.refreshMenu()));
}

int onAboutToShowGroup(sd_bus_message* m, void* userdata, sd_bus_error*) {
  TrayService& s = service(userdata);
  const void* data = nullptr;
  size_t size = 0;
  int r = sd_bus_message_read_array(m, 'i', &data, &size);
  if (r < 0) return r;
  const std::vector<int32_t> ids(static_cast<const int32_t*>(data),
                                 static_cast<const int32_t*>(data) + size / sizeof(int32_t));
  // One refresh serves the whole group; every known id is then listed for an update only when that
  // refresh changed the menu, and unknown ids go in the second array.
  const bool changed = s.refreshMenu();
  std::vector<int32_t> update, unknown;
  for (int32_t id : ids) {
    if (!propertiesOf(s, id)) unknown.push_back(id);
    else if (changed) update.push_back(id);
  }
  sd_bus_message* reply = nullptr;
  r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  r = sd_bus_message_append_array(reply, 'i', update.data(), update.size() * sizeof(int32_t));
  if (r >= 0)
    r = sd_bus_message_append_array(reply, 'i', unknown.data(), unknown.size() * sizeof(int32_t));
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// The Version property's getter, always kProtocolVersion.
int getVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
               sd_bus_error*) {
  return sd_bus_message_append(reply, "u", kProtocolVersion);
}

// Shared by two properties: TextDirection reads "ltr" and any other property, here Status, reads
// "normal".
int getText(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*,
            sd_bus_error*) {
  return sd_bus_message_append(reply, "s",
                               std::strcmp(property, "TextDirection") == 0 ? "ltr" : "normal");
}

// IconThemePath is an empty string array.
int getNoPaths(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
               sd_bus_error*) {
  return sd_bus_message_append_strv(reply, nullptr);
}

// The properties never change, so they are marked const; the methods are callable without
// privileges, and the signals are listed so they show up in introspection.
const sd_bus_vtable kMenuVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", getVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", getText, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", getText, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", getNoPaths, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", getLayout, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", getGroupProperties,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetProperty", "is", "v", getProperty, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Event", "isvu", "", onEvent, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", onEventGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShow", "i", "b", onAboutToShow, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", onAboutToShowGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END};

}  // namespace

// Puts the menu object on the bus through the tray service; the vtable's methods receive that
// service as their userdata.
bool exportDbusMenu(TrayService& s) {
  return s.exportObject(kMenuPath, kMenuInterface, kMenuVtable);
}

// Sends the current revision with parent 0, which tells panels that the layout changed from the
// root down, so they read it again through GetLayout.
void emitLayoutUpdated(TrayService& s) {
  sd_bus_emit_signal(s.bus(), kMenuPath, kMenuInterface, "LayoutUpdated", "ui", s.menuRevision(),
                     int32_t(0));
}

}  // namespace os::lnx
