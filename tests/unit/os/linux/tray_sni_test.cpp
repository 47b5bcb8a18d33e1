// The icon as a panel sees it: a StatusNotifierWatcher and a notification service of
// the test's own on a private session bus, and calls made as a panel makes them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <variant>

#include "app/tray_menu.h"
#include "linux_test_support.h"
#include "os/linux/dbus_menu_layout.h"
#include "os/linux/factory.h"
#include "os/linux/programs.h"
#include "os/linux/tray.h"
#include "os/windows/parse/png_encode.h"
#include "private_session_bus.h"
#include "tray_bus_peers.h"
#include "util/tasks.h"

namespace {

using linuxtest::waitFor;
using traytest::FakeNotifications;
using traytest::FakeWatcher;
using traytest::MenuEntry;
using traytest::NotifyCall;
using traytest::Pixmap;
using traytest::readEntry;
using traytest::Value;

// Solid pictures, one colour each, so that a pixmap tells which one it came from.
constexpr std::array<uint8_t, 4> kNormalColour = {0x20, 0x40, 0x60, 0xFF};
// The two colours differ, so allPixelsAre can tell whether the icon shows the normal or the
// boosting picture.
constexpr std::array<uint8_t, 4> kBoostingColour = {0x10, 0xC0, 0x30, 0xFF};

// Builds a 64×64 PNG of one colour, filled with 4096 copies of the pixel.
std::string solidPng(std::array<uint8_t, 4> px) {
  os::win::RgbaImage img{64, 64, {}};
  for (int i = 0; i < 64 * 64; ++i) img.rgba.insert(img.rgba.end(), px.begin(), px.end());
  return os::win::pngFromRgba(img);
}

// Each test gets a private session bus in its own temporary folder, plus a separate client
// connection used to call the tray as a panel would. The tray may call the callbacks from its own
// thread, so the counters and the menu they touch are only read or written under mu.
class SniTray : public ::testing::Test {
 protected:
  linuxtest::TempFolder tmp;
  // Optional, so that SetUp can skip the test before any bus is started.
  std::optional<linuxtest::PrivateSessionBus> session;
  sd_bus* client = nullptr;  // calls as a panel makes them, from the test's thread
  std::string normalPng = solidPng(kNormalColour), boostingPng = solidPng(kBoostingColour);

  std::mutex mu;
  int opened = 0;
  std::vector<int> commands;
  // The items cb.menu hands to the tray; tests change them under mu to imitate the program's state
  // moving on.
  std::vector<os::MenuItem> menu;

  void SetUp() override {
    // Without dbus-daemon on PATH no private bus can run, so the whole fixture is skipped rather
    // than failed.
    if (os::lnx::findOnPath("dbus-daemon").empty()) GTEST_SKIP() << "dbus-daemon is not installed";
    session.emplace(tmp);
    ASSERT_TRUE(session->started());
    client = session->connect();
    ASSERT_TRUE(client);
    // Only widgetOpen and startWithSystem are set here, so Start with Linux stays enabled in these
    // tests, unlike in the layout unit test.
    app::TrayMenuState state;
    state.widgetOpen = true;
    state.startWithSystem = true;
    menu = app::trayMenuItems(state, "Linux");
  }
  void TearDown() override {
    // Flushes pending outgoing messages before the connection is closed and released.
    if (client) sd_bus_flush_close_unref(client);
  }

  // The lambdas capture this, so the fixture must outlive any tray that is given them.
  os::TrayCallbacks callbacks() {
    os::TrayCallbacks cb;
    cb.open = [this] {
      std::lock_guard lock(mu);
      ++opened;
    };
    cb.command = [this](int id) {
      std::lock_guard lock(mu);
      commands.push_back(id);
    };
    cb.menu = [this] {
      std::lock_guard lock(mu);
      // Returns a copy made under the lock, so the tray never reads menu while a test is changing
      // it.
      return menu;
    };
    return cb;
  }
  os::TrayPictures pictures() const { return {normalPng, boostingPng}; }
  os::lnx::TrayOptions options() const { return {session->address()}; }

  int openedCount() {
    std::lock_guard lock(mu);
    return opened;
  }
  std::vector<int> commandsSeen() {
    std::lock_guard lock(mu);
    return commands;
  }

  // The item's bus name once the watcher has it.
  std::string registeredItem(const FakeWatcher& w, size_t count = 1) {
    // Waits until count registrations have arrived and returns the newest one. It returns "" when
    // they never come, which callers check with item.empty().
    if (!waitFor([&] { return w.registered().size() >= count; })) return "";
    return w.registered().back();
  }

  std::string stringProperty(const std::string& item, const char* iface, const char* name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    char* value = nullptr;
    // dbusmenu properties live on /MenuBar and all other interfaces on /StatusNotifierItem,
    // matching the paths the tray serves.
    const char* path =
        std::string(iface) == "com.canonical.dbusmenu" ? "/MenuBar" : "/StatusNotifierItem";
    int r = sd_bus_get_property_string(client, item.c_str(), path, iface, name, &error, &value);
    sd_bus_error_free(&error);
    std::string out = r >= 0 && value ? value : "<none>";
    free(value);
    return out;
  }

  // The reply of a call to the item, or null with the error's name in errorName.
  sd_bus_message* callItem(const std::string& item, const char* path, const char* iface,
                           const char* method, std::string* errorName, const char* types, ...) {
    sd_bus_message* m = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (sd_bus_message_new_method_call(client, &m, item.c_str(), path, iface, method) < 0)
      return nullptr;
    va_list ap;
    va_start(ap, types);
    int r = types ? sd_bus_message_appendv(m, types, ap) : 0;
    va_end(ap);
    // A timeout of 0 leaves sd-bus to use its default call timeout.
    if (r >= 0) r = sd_bus_call(client, m, 0, &error, &reply);
    if (r < 0 && errorName) *errorName = error.name ? error.name : "?";
    sd_bus_error_free(&error);
    sd_bus_message_unref(m);
    return r < 0 ? nullptr : reply;
  }

  std::optional<std::pair<uint32_t, MenuEntry>> layout(const std::string& item, int32_t parent,
                                                       int32_t depth,
                                                       std::string* errorName = nullptr) {
    // The arguments are the parent id, the recursion depth (-1 for unlimited) and an empty
    // property list, which asks for every property.
    sd_bus_message* reply = callItem(item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                     errorName, "iias", parent, depth, 0);
    if (!reply) return std::nullopt;
    uint32_t revision = 0;
    MenuEntry root;
    int r = sd_bus_message_read(reply, "u", &revision);
    // The reply is the layout revision followed by the parent entry with its nested children,
    // which readEntry walks.
    if (r >= 0) r = readEntry(reply, root);
    sd_bus_message_unref(reply);
    if (r < 0) return std::nullopt;
    return std::make_pair(revision, root);
  }

  // Returns the item's answer to AboutToShow, which says whether the panel must fetch the layout
  // again. It returns nullopt when the call or the read fails.
  std::optional<bool> aboutToShow(const std::string& item, int32_t id) {
    sd_bus_message* reply =
        callItem(item, "/MenuBar", "com.canonical.dbusmenu", "AboutToShow", nullptr, "i", id);
    if (!reply) return std::nullopt;
    int b = 0;
    int r = sd_bus_message_read(reply, "b", &b);
    sd_bus_message_unref(reply);
    if (r < 0) return std::nullopt;
    return bool(b);
  }

  bool menuEvent(const std::string& item, int32_t id, const char* event,
                 std::string* errorName = nullptr) {
    // The event arguments are the entry id, the event name, a string variant holding "" as the
    // data, and a timestamp of 0.
    sd_bus_message* reply = callItem(item, "/MenuBar", "com.canonical.dbusmenu", "Event", errorName,
                                     "isvu", id, event, "s", "", uint32_t(0));
    if (reply) sd_bus_message_unref(reply);
    return reply != nullptr;
  }

  // Reads IconPixmap as a list of (width, height, bytes) structures. The loop stops when
  // enter_container returns 0 at the end of the list, or on any read error.
  std::vector<Pixmap> iconPixmaps(const std::string& item) {
    std::vector<Pixmap> out;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r =
        sd_bus_get_property(client, item.c_str(), "/StatusNotifierItem",
                            "org.kde.StatusNotifierItem", "IconPixmap", &error, &reply, "a(iiay)");
    sd_bus_error_free(&error);
    if (r < 0) return out;
    r = sd_bus_message_enter_container(reply, 'a', "(iiay)");
    while (r >= 0 && (r = sd_bus_message_enter_container(reply, 'r', "iiay")) > 0) {
      Pixmap p;
      const void* data = nullptr;
      size_t size = 0;
      if (sd_bus_message_read(reply, "ii", &p.width, &p.height) < 0 ||
          sd_bus_message_read_array(reply, 'y', &data, &size) < 0)
        break;
      // The bytes are copied because data points into reply, which is released below.
      p.argb.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
      out.push_back(std::move(p));
      sd_bus_message_exit_container(reply);
    }
    sd_bus_message_unref(reply);
    return out;
  }

  std::string tooltipTitle(const std::string& item) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_get_property(client, item.c_str(), "/StatusNotifierItem",
                                "org.kde.StatusNotifierItem", "ToolTip", &error, &reply,
                                "(sa(iiay)ss)");
    sd_bus_error_free(&error);
    if (r < 0) return "<none>";
    const char *icon = nullptr, *title = nullptr, *text = nullptr;
    r = sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss");
    if (r >= 0) r = sd_bus_message_read(reply, "s", &icon);
    if (r >= 0) r = sd_bus_message_skip(reply, "a(iiay)");
    if (r >= 0) r = sd_bus_message_read(reply, "ss", &title, &text);
    // The title is copied into a std::string before unref, because title points into the message.
    std::string out = r >= 0 ? title : "<unreadable>";
    sd_bus_message_unref(reply);
    return out;
  }

  // Asks the bus daemon whether anyone owns name; any failure counts as no owner.
  bool nameHasOwner(const std::string& name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(client, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s",
                               name.c_str());
    sd_bus_error_free(&error);
    int has = 0;
    if (r >= 0) r = sd_bus_message_read(reply, "b", &has);
    if (reply) sd_bus_message_unref(reply);
    return r >= 0 && has;
  }

  // A watcher on the bus and a tray that has registered with it; item stays empty when
  // the registration never came.
  struct RunningTray {
    FakeWatcher watcher;
    os::lnx::LinuxTray tray;
    std::string item;
    explicit RunningTray(SniTray& t) : watcher(*t.session), tray(t.options()) {
      tray.run(t.callbacks(), t.pictures());
      item = t.registeredItem(watcher);
    }
  };
};

// Every pixel of each pixmap is colour, in ARGB order.
::testing::AssertionResult allPixelsAre(const std::vector<Pixmap>& pixmaps,
                                        std::array<uint8_t, 4> rgba) {
  // An empty list counts as a failure, so a missing IconPixmap cannot pass the loop below.
  if (pixmaps.empty()) return ::testing::AssertionFailure() << "no pixmaps";
  for (const Pixmap& p : pixmaps) {
    if (p.argb.size() != size_t(p.width) * size_t(p.height) * 4)
      return ::testing::AssertionFailure()
             << p.width << "x" << p.height << " holds " << p.argb.size();
    for (size_t i = 0; i < p.argb.size(); i += 4) {
      // want is the expected colour in ARGB order; each byte may be off by 1 to allow for rounding
      // in scaling.
      const uint8_t want[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
      for (int c = 0; c < 4; ++c)
        if (std::abs(int(p.argb[i + c]) - int(want[c])) > 1)
          return ::testing::AssertionFailure() << "byte " << c << " of pixel " << i / 4 << " at "
                                               << p.width << " is " << int(p.argb[i + c]);
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(SniTray, RegistersWithTheWatcherAndDescribesItself) {
  FakeWatcher watcher(*session);
  ASSERT_TRUE(watcher.named());
  os::lnx::LinuxTray tray(options());
  tray.run(callbacks(), pictures());

  const std::string item = registeredItem(watcher);
  ASSERT_FALSE(item.empty());
  EXPECT_EQ(item, tray.busName());
  // rfind with position 0 only matches at the start, so this checks that the name begins with the
  // StatusNotifierItem prefix and this process's pid.
  EXPECT_EQ(item.rfind("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-", 0), 0u)
      << item;

  const struct {
    const char* name;
    const char* value;
  } props[] = {{"Category", "ApplicationStatus"},
               {"Id", "quorvane"},
               {"Title", "Quorvane+"},
               {"Status", "Active"},
               {"IconName", ""}};
  // IconName must be the empty string, while the picture itself comes through IconPixmap, checked
  // at the end of the test.
  for (const auto& p : props)
    EXPECT_EQ(stringProperty(item, "org.kde.StatusNotifierItem", p.name), p.value) << p.name;

  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  ASSERT_GE(sd_bus_get_property(client, item.c_str(), "/StatusNotifierItem",
                                "org.kde.StatusNotifierItem", "Menu", &error, &reply, "o"),
            0);
  const char* menuPath = nullptr;
  EXPECT_GE(sd_bus_message_read(reply, "o", &menuPath), 0);
  EXPECT_STREQ(menuPath, "/MenuBar");
  sd_bus_message_unref(reply);
  // isMenu starts at 1, so a read that leaves it untouched cannot pass as false.
  int isMenu = 1;
  ASSERT_GE(sd_bus_get_property(client, item.c_str(), "/StatusNotifierItem",
                                "org.kde.StatusNotifierItem", "ItemIsMenu", &error, &reply, "b"),
            0);
  sd_bus_message_read(reply, "b", &isMenu);
  sd_bus_message_unref(reply);
  EXPECT_EQ(isMenu, 0);
  uint32_t version = 0;
  ASSERT_GE(sd_bus_get_property_trivial(client, item.c_str(), "/MenuBar", "com.canonical.dbusmenu",
                                        "Version", &error, 'u', &version),
            0);
  // The dbusmenu interface must report version 3.
  EXPECT_EQ(version, 3u);
  sd_bus_error_free(&error);

  EXPECT_TRUE(allPixelsAre(iconPixmaps(item), kNormalColour));
  EXPECT_EQ(tooltipTitle(item), "Quorvane+");
}

TEST_F(SniTray, MenuLayoutHasTheProgramsTenEntries) {
  RunningTray running(*this);
  auto& [watcher, tray, item] = running;
  ASSERT_FALSE(item.empty());

  auto got = layout(item, 0, -1);
  ASSERT_TRUE(got);
  const MenuEntry& root = got->second;
  EXPECT_EQ(root.id, 0);
  EXPECT_EQ(root.props.at("children-display"), Value(std::string("submenu")));

  const struct {
    int id;  // -1: a separator
    const char* label;
    bool enabled;
    int toggleState;  // -1: no check box
  } expected[] = {
      {1, "Open Quorvane+", true, -1}, {6, "Open big window", true, -1},
      {7, "Desktop widget", true, 1},  {-1, nullptr, true, -1},
      {2, "Boost", false, -1},         {3, "Autopilot", true, 0},
      {-1, nullptr, true, -1},         {4, "Start with Linux", true, 1},
      {-1, nullptr, true, -1},         {5, "Quit Quorvane+", true, -1},
  };
  ASSERT_EQ(root.children.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const MenuEntry& e = root.children[i];
    const auto& x = expected[i];
    const auto prop = [&](const char* n) -> std::optional<Value> {
      auto it = e.props.find(n);
      return it == e.props.end() ? std::nullopt : std::optional<Value>(it->second);
    };
    EXPECT_TRUE(e.children.empty());
    if (x.id < 0) {
      EXPECT_EQ(prop("type"), Value(std::string("separator")));
      continue;
    }
    EXPECT_EQ(e.id, x.id);
    EXPECT_EQ(prop("label"), Value(std::string(x.label)));
    // A missing "enabled" counts as true, which is the protocol default.
    EXPECT_EQ(prop("enabled").value_or(true), Value(x.enabled));
    if (x.toggleState < 0) {
      EXPECT_FALSE(prop("toggle-type"));
    } else {
      EXPECT_EQ(prop("toggle-type"), Value(std::string("checkmark")));
      EXPECT_EQ(prop("toggle-state"), Value(int32_t(x.toggleState)));
    }
  }

  // Depth 0: the root alone; one entry asked for by its id: that entry alone.
  auto shallow = layout(item, 0, 0);
  ASSERT_TRUE(shallow);
  EXPECT_TRUE(shallow->second.children.empty());
  auto one = layout(item, 3, -1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->second.id, 3);
  EXPECT_EQ(one->second.props.at("label"), Value(std::string("Autopilot")));
  std::string error;
  EXPECT_FALSE(layout(item, 4242, -1, &error));
  EXPECT_EQ(error, "org.freedesktop.DBus.Error.InvalidArgs");
}

TEST_F(SniTray, GroupPropertiesAndSinglePropertiesMatchTheLayout) {
  RunningTray running(*this);
  auto& [watcher, tray, item] = running;
  ASSERT_FALSE(item.empty());

  // The call asks for three ids (2, 7 and the unknown 4242) and one property name, "label".
  sd_bus_message* reply = callItem(item, "/MenuBar", "com.canonical.dbusmenu", "GetGroupProperties",
                                   nullptr, "aias", 3, 2, 7, 4242, 1, "label");
  ASSERT_TRUE(reply);
  std::map<int32_t, std::map<std::string, std::string>> seen;
  ASSERT_GE(sd_bus_message_enter_container(reply, 'a', "(ia{sv})"), 0);
  while (sd_bus_message_enter_container(reply, 'r', "ia{sv}") > 0) {
    int32_t id = 0;
    ASSERT_GE(sd_bus_message_read(reply, "i", &id), 0);
    ASSERT_GE(sd_bus_message_enter_container(reply, 'a', "{sv}"), 0);
    while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
      const char *key = nullptr, *value = nullptr;
      // Every value is read as a string variant; this only works because nothing but labels was
      // asked for.
      ASSERT_GE(sd_bus_message_read(reply, "sv", &key, "s", &value), 0);
      seen[id][key] = value;
      sd_bus_message_exit_container(reply);
    }
    sd_bus_message_exit_container(reply);
    // Two exits are needed: one leaves the property array, and one leaves the (id, properties)
    // structure.
    sd_bus_message_exit_container(reply);
  }
  sd_bus_message_unref(reply);
  // Only the label was asked for (Boost's "enabled" is left out); the unknown id is skipped.
  EXPECT_EQ(seen, (std::map<int32_t, std::map<std::string, std::string>>{
                      {2, {{"label", "Boost"}}}, {7, {{"label", "Desktop widget"}}}}));

  reply = callItem(item, "/MenuBar", "com.canonical.dbusmenu", "GetProperty", nullptr, "is", 7,
                   "toggle-state");
  ASSERT_TRUE(reply);
  int32_t state = -1;
  EXPECT_GE(sd_bus_message_read(reply, "v", "i", &state), 0);
  sd_bus_message_unref(reply);
  EXPECT_EQ(state, 1);
  std::string error;
  EXPECT_FALSE(callItem(item, "/MenuBar", "com.canonical.dbusmenu", "GetProperty", &error, "is", 1,
                        "toggle-state"));
  EXPECT_EQ(error, "org.freedesktop.DBus.Error.InvalidArgs");
}

TEST_F(SniTray, ActivateOpensAndAClickRunsTheEntry) {
  RunningTray running(*this);
  auto& [watcher, tray, item] = running;
  ASSERT_FALSE(item.empty());
  ASSERT_TRUE(layout(item, 0, -1));

  // Activate with panel coordinates 10, 20 must call the open callback exactly once.
  sd_bus_message* reply = callItem(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                   "Activate", nullptr, "ii", 10, 20);
  ASSERT_TRUE(reply);
  sd_bus_message_unref(reply);
  EXPECT_TRUE(waitFor([&] { return openedCount() == 1; }));

  // What must not run: a disabled entry, a separator, an event that is no click.
  EXPECT_TRUE(menuEvent(item, 2, "clicked"));
  EXPECT_TRUE(menuEvent(item, os::lnx::kFirstSpareNodeId, "clicked"));
  EXPECT_TRUE(menuEvent(item, 5, "hovered"));
  EXPECT_TRUE(menuEvent(item, 5, "clicked"));
  EXPECT_TRUE(waitFor([&] { return !commandsSeen().empty(); }));
  EXPECT_EQ(commandsSeen(), std::vector<int>{5});
  std::string error;
  EXPECT_FALSE(menuEvent(item, 4242, "clicked", &error));
  EXPECT_EQ(error, "org.freedesktop.DBus.Error.InvalidArgs");

  // Several at once: the known ones run, the unknown ones come back.
  reply = callItem(item, "/MenuBar", "com.canonical.dbusmenu", "EventGroup", nullptr, "a(isvu)", 2,
                   3, "clicked", "s", "", uint32_t(0), 4343, "clicked", "s", "", uint32_t(0));
  ASSERT_TRUE(reply);
  const void* bad = nullptr;
  size_t size = 0;
  ASSERT_GE(sd_bus_message_read_array(reply, 'i', &bad, &size), 0);
  ASSERT_EQ(size, sizeof(int32_t));
  EXPECT_EQ(*static_cast<const int32_t*>(bad), 4343);
  sd_bus_message_unref(reply);
  EXPECT_TRUE(waitFor([&] { return commandsSeen().size() == 2; }));
  EXPECT_EQ(commandsSeen(), (std::vector<int>{5, 3}));
  // Menu clicks never call open, so the count stays at the 1 from Activate.
  EXPECT_EQ(openedCount(), 1);
}

TEST_F(SniTray, MenuIsReadAgainBeforeItShows) {
  RunningTray running(*this);
  auto& [watcher, tray, item] = running;
  ASSERT_FALSE(item.empty());

  auto first = layout(item, 0, -1);
  ASSERT_TRUE(first);
  // AboutToShow answers false while the menu still matches what was last sent.
  EXPECT_EQ(aboutToShow(item, 0), false);
  {
    std::lock_guard lock(mu);
    // Index 5 of the ten entries is Autopilot; changing it makes the next AboutToShow answer true.
    menu[5].Checked = true;  // Autopilot switched on from the page
  }
  EXPECT_EQ(aboutToShow(item, 0), true);
  // The change is reported only once; after that the menu counts as current again.
  EXPECT_EQ(aboutToShow(item, 0), false);
  auto second = layout(item, 0, -1);
  ASSERT_TRUE(second);
  // The revision must grow with each new layout, so a panel can tell the menu changed.
  EXPECT_GT(second->first, first->first);
  EXPECT_EQ(second->second.children.at(5).props.at("toggle-state"), Value(int32_t(1)));
  EXPECT_FALSE(aboutToShow(item, 4242));
}

TEST_F(SniTray, UpdateSwitchesPictureTooltipAndMenu) {
  RunningTray running(*this);
  auto& [watcher, tray, item] = running;
  ASSERT_FALSE(item.empty());
  ASSERT_TRUE(layout(item, 0, -1));

  {
    std::lock_guard lock(mu);
    // Index 4 is the Boost entry.
    menu[4].Text = "Stop boost";  // what the program's menu reads while boosting
    menu[4].Disabled = false;
  }
  // One update must send exactly one NewIcon, one NewToolTip and one LayoutUpdated signal, which
  // the watcher counts.
  tray.update(true, "Quorvane+ – Boosting Foo");
  EXPECT_TRUE(waitFor([&] {
    return watcher.signalCount("NewIcon") == 1 && watcher.signalCount("NewToolTip") == 1 &&
           watcher.signalCount("LayoutUpdated") == 1;
  }));
  EXPECT_TRUE(allPixelsAre(iconPixmaps(item), kBoostingColour));
  EXPECT_EQ(tooltipTitle(item), "Quorvane+ – Boosting Foo");
  auto boosting = layout(item, 0, -1);
  ASSERT_TRUE(boosting);
  EXPECT_EQ(boosting->second.children.at(4).props.at("label"), Value(std::string("Stop boost")));

  // The same state again says nothing new; a new text alone is only a new tooltip.
  tray.update(true, "Quorvane+ – Boosting Foo");
  tray.update(true, "Quorvane+ – Boosting Bar");
  EXPECT_TRUE(waitFor([&] { return watcher.signalCount("NewToolTip") == 2; }));
  EXPECT_EQ(tooltipTitle(item), "Quorvane+ – Boosting Bar");

  // Ending the boost brings back the normal picture (NewIcon reaches 2) and the plain title
  // (NewToolTip reaches 3).
  tray.update(false, "");
  EXPECT_TRUE(waitFor([&] {
    return watcher.signalCount("NewIcon") == 2 && watcher.signalCount("NewToolTip") == 3;
  }));
  EXPECT_TRUE(allPixelsAre(iconPixmaps(item), kNormalColour));
  EXPECT_EQ(tooltipTitle(item), "Quorvane+");
}

TEST_F(SniTray, UpdateBeforeRunIsShownOnceTheIconExists) {
  FakeWatcher watcher(*session);
  os::lnx::LinuxTray tray(options());
  // An update given before run is kept, and the icon starts out already in the boosting state.
  tray.update(true, "Quorvane+ – Boosting Foo");
  tray.run(callbacks(), pictures());
  const std::string item = registeredItem(watcher);
  ASSERT_FALSE(item.empty());
  EXPECT_TRUE(allPixelsAre(iconPixmaps(item), kBoostingColour));
  EXPECT_EQ(tooltipTitle(item), "Quorvane+ – Boosting Foo");
}

TEST_F(SniTray, BalloonReachesTheNotificationService) {
  // When the notification service announces body-markup, the body is sent escaped; when it
  // announces plain body only, the text goes out unchanged.
  const struct {
    std::vector<std::string> caps;
    const char* body;
  } cases[] = {
      {{"body", "body-markup"}, "R&amp;D &lt;beta&gt; is online"},
      {{"body"}, "R&D <beta> is online"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caps.size());
    FakeNotifications notifications(*session, c.caps);
    ASSERT_TRUE(notifications.named());
    os::lnx::LinuxTray tray(options());
    tray.run(callbacks(), pictures());
    ASSERT_FALSE(tray.busName().empty());

    tray.balloon("New app online", "R&D <beta> is online");
    ASSERT_TRUE(waitFor([&] { return notifications.calls().size() == 1; }));
    const NotifyCall n = notifications.calls()[0];
    EXPECT_EQ(n.app, "Quorvane+");
    // replaces 0 asks for a new notification, and an expire of -1 leaves the timeout to the
    // service.
    EXPECT_EQ(n.replaces, 0u);
    EXPECT_EQ(n.icon, "");
    EXPECT_EQ(n.summary, "New app online");
    EXPECT_EQ(n.body, c.body);
    EXPECT_EQ(n.expire, -1);
    // The picture travels as a 48×48 RGBA image with 4 channels, which is 9216 bytes.
    EXPECT_EQ(n.imageWidth, 48);
    EXPECT_EQ(n.imageHeight, 48);
    EXPECT_EQ(n.imageChannels, 4);
    EXPECT_EQ(n.imageBytes, size_t(48 * 48 * 4));
  }
}

// Notices asked for before the icon is up (a slow start, an update check that finished
// first) are sent once it is, in order; only the newest few are kept.
TEST_F(SniTray, NoticesAskedBeforeTheIconIsUpAreSentOnceItIs) {
  FakeNotifications notifications(*session, {"body"});
  ASSERT_TRUE(notifications.named());
  os::lnx::LinuxTray tray(options());
  // Ten notices are queued before run; only the newest eight (2 to 9) are kept, and they are sent
  // in order once the icon is up.
  for (int i = 0; i < 10; ++i) tray.balloon("notice " + std::to_string(i), "text");
  tray.run(callbacks(), pictures());
  ASSERT_FALSE(tray.busName().empty());
  ASSERT_TRUE(waitFor([&] { return notifications.calls().size() >= 8; }));
  tray.balloon("after", "text");
  // The notice sent after run must arrive after the queued ones, for 9 calls in all.
  ASSERT_TRUE(waitFor([&] { return notifications.calls().size() == 9; }));
  std::vector<std::string> seen;
  for (const NotifyCall& n : notifications.calls()) seen.push_back(n.summary);
  EXPECT_EQ(seen, (std::vector<std::string>{"notice 2", "notice 3", "notice 4", "notice 5",
                                            "notice 6", "notice 7", "notice 8", "notice 9",
                                            "after"}));
}

TEST_F(SniTray, WatcherStartingLaterOrAgainGetsTheRegistration) {
  os::lnx::LinuxTray tray(options());
  tray.run(callbacks(), pictures());
  const std::string name = tray.busName();
  ASSERT_FALSE(name.empty());
  {
    // A watcher that appears after run still receives the registration.
    FakeWatcher late(*session);
    ASSERT_TRUE(late.named());
    EXPECT_EQ(registeredItem(late), name);
  }
  // The panel restarts: its new watcher knows nothing of the icon until told again.
  FakeWatcher again(*session);
  ASSERT_TRUE(again.named());
  EXPECT_EQ(registeredItem(again), name);
}

TEST_F(SniTray, RemoveTakesTheIconOffTheBus) {
  FakeWatcher watcher(*session);
  FakeNotifications notifications(*session, {"body"});
  os::lnx::LinuxTray tray(options());
  tray.run(callbacks(), pictures());
  const std::string item = registeredItem(watcher);
  ASSERT_FALSE(item.empty());
  EXPECT_TRUE(nameHasOwner(item));

  // remove gives up the bus name at once, before it returns.
  tray.remove();
  EXPECT_FALSE(nameHasOwner(item));
  // Afterwards every call is harmless and reaches nobody.
  tray.update(true, "Quorvane+ – Boosting Foo");
  tray.balloon("title", "text");
  tray.remove();
  // run after remove does nothing: the name stays unowned and the watcher still holds its single
  // registration.
  tray.run(callbacks(), pictures());
  EXPECT_FALSE(nameHasOwner(item));
  EXPECT_EQ(watcher.registered().size(), 1u);
}

TEST_F(SniTray, QuitStoppingTheTasksTakesTheIconOffTheBus) {
  FakeWatcher watcher(*session);
  FakeNotifications notifications(*session, {"body"});
  os::lnx::LinuxTray tray(options());
  tray.run(callbacks(), pictures());
  const std::string item = registeredItem(watcher);
  ASSERT_FALSE(item.empty());
  EXPECT_TRUE(nameHasOwner(item));

  // The tray's loop is one of the tasks quit waits for, and it ends well before the deadline.
  EXPECT_EQ(util::stopTasks(std::chrono::seconds(60)), std::vector<std::string>{});
  EXPECT_FALSE(nameHasOwner(item));
}

TEST_F(SniTray, WithoutASessionBusEveryCallIsHarmless) {
  // The address points at a socket that does not exist, so the tray never gets a bus name and no
  // callback ever runs.
  os::lnx::LinuxTray tray({"unix:path=" + (tmp / "no-bus-here")});
  tray.run(callbacks(), pictures());
  EXPECT_EQ(tray.busName(), "");
  tray.update(true, "Quorvane+ – Boosting Foo");
  tray.balloon("title", "text");
  tray.remove();
  EXPECT_EQ(openedCount(), 0);
  EXPECT_TRUE(commandsSeen().empty());
}

// The environment names the session bus; without one, no icon.

TEST_F(SniTray, SessionBusComesFromTheEnvironment) {
  FakeWatcher watcher(*session);
  {
    // With no address in the environment, and a runtime folder that holds no bus socket, makeTray
    // finds no session bus and every call is harmless.
    linuxtest::EnvGuard address("DBUS_SESSION_BUS_ADDRESS", nullptr);
    // A runtime folder of its own: the test's private bus listens on tmp's "bus" socket.
    const std::string noBus = tmp / "runtime-without-bus";
    // The folder is created with mode 0700 and must not exist beforehand.
    ASSERT_EQ(::mkdir(noBus.c_str(), 0700), 0);
    linuxtest::EnvGuard runtime("XDG_RUNTIME_DIR", noBus.c_str());
    auto tray = os::lnx::makeTray();
    tray->run(callbacks(), pictures());
    tray->balloon("title", "text");
    tray->remove();
  }
  linuxtest::EnvGuard address("DBUS_SESSION_BUS_ADDRESS", session->address().c_str());
  auto tray = os::lnx::makeTray();
  tray->run(callbacks(), pictures());
  EXPECT_FALSE(registeredItem(watcher).empty());
  // A single registration shows that the tray made while no bus was reachable never registered.
  EXPECT_EQ(watcher.registered().size(), 1u);
}

}  // namespace
