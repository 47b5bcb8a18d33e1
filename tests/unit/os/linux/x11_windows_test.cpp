// Finding, placing, styling and closing windows on a real X server, once bare (as under
// Xvfb alone) and once with an EWMH window manager that frames the windows.
#include "os/linux/x11_windows.h"

#include <gtest/gtest.h>

#include "os/linux/desktop.h"
#include "x11_test_display.h"

namespace {

using os::ScreenRect;
using os::lnx::X11Windows;
using x11test::Client;
using x11test::Window;

// Compares all four edges; used by rectIs and the work-area checks.
bool operator==(const ScreenRect& a, const ScreenRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Readable form of a rectangle for failure messages, with "(none)" when no rectangle came back.
std::string text(const std::optional<ScreenRect>& r) {
  if (!r) return "(none)";
  return std::to_string(r->left) + "," + std::to_string(r->top) + " - " + std::to_string(r->right) +
         "," + std::to_string(r->bottom);
}

// Each test runs twice: false on bare Xvfb, true with openbox framing the windows; every test gets
// a fresh server of its own.
class X11Desktop : public ::testing::TestWithParam<bool> {
 protected:
  x11test::VirtualScreen screen;
  std::unique_ptr<Client> client;
  std::unique_ptr<X11Windows> windows;
  bool withWm = GetParam();

  // A missing Xvfb or openbox skips the test with the reason start gave. The test client and the
  // X11Windows under test each open their own connection to the same display.
  void SetUp() override {
    std::string why = screen.start(withWm);
    if (!why.empty()) GTEST_SKIP() << why;
    client = std::make_unique<Client>(screen.display());
    ASSERT_TRUE(client->c);
    windows = std::make_unique<X11Windows>(screen.display());
  }
  // The client's connection is closed before the server it talks to is ended.
  void TearDown() override {
    client.reset();
    screen.stop();
  }

  // A window that was not created, or not shown within the wait, is recorded as a failure but the
  // test goes on, with 0 as the window.
  Window make(Client::NewWindow s) {
    Window w = client->make(s);
    EXPECT_NE(w, 0u);
    return w;
  }
  // Both title properties get the same text, so the window is found by title with or without UTF-8
  // support.
  Window titled(const std::string& title, int x = 40, int y = 40) {
    Client::NewWindow s;
    s.netName = title;
    s.wmName = title;
    s.x = x, s.y = y;
    return make(s);
  }
  // Waits, because a window manager applies moves some time after they are asked for; an empty
  // windowRect simply keeps waiting.
  bool rectIs(Window w, ScreenRect want) {
    return client->waitUntil([&] {
      auto r = windows->windowRect(w);
      return r && *r == want;
    });
  }
};

// Only an exact title matches: prefix, case, trailing space and empty text all give 0. The second
// case passes the no-break space as UTF-8 and must still find big, whose only title is Latin-1,
// and the widget's UTF-8 name wins over its older WM_NAME.
TEST_P(X11Desktop, FindsTheWindowWithExactlyThisTitle) {
  Client::NewWindow app;
  app.netName = "Quorvane+";
  app.wmName = "Quorvane+";
  Client::NewWindow big;  // Latin-1 only: the no-break space is the single byte A0
  big.wmName = "Quorvane+\xa0";
  Client::NewWindow widget;  // the UTF-8 name counts, not the older one
  widget.netName = "Quorvane+ widget";
  widget.wmName = "Something else";
  Client::NewWindow hiddenApp = app;  // an unmapped twin must not win over the shown one
  hiddenApp.map = false;
  const Window a = make(app), b = make(big), w = make(widget);
  make(hiddenApp);

  const std::pair<std::string, Window> cases[] = {
      {"Quorvane+", a}, {"Quorvane+\u00A0", b}, {"Quorvane+ widget", w}, {"Something else", 0},
      {"Quorvane", 0},  {"quorvane+", 0},       {"Quorvane+ ", 0},       {"", 0},
  };
  for (auto& [title, want] : cases) EXPECT_EQ(windows->findWindow(title), want) << title;

  // The destroy reaches the server only through sync, and findWindow may still see it briefly, so
  // the check waits until a is no longer returned.
  client->c.lib().destroyWindow(client->c.get(), a);
  client->c.sync();
  EXPECT_TRUE(client->waitUntil([&] { return windows->findWindow("Quorvane+") != a; }));
}

// WM_CLASS holds the instance and then the class; only the class is searched. "other" has
// quorvane-plus as its instance, so the search for it must still return a, not other.
TEST_P(X11Desktop, FindsTheWindowOfThisClassWhateverItsTitle) {
  using namespace std::string_literals;
  Client::NewWindow app;  // the browser dropped the title's trailing no-break space
  app.netName = "Quorvane+";
  app.wmClass = "run_quorvane_a.html\0quorvane-plus\0"s;
  Client::NewWindow big = app;
  big.wmClass = "run_quorvane_b.html\0quorvane-plus-big\0"s;
  Client::NewWindow hiddenBig = big;  // an unmapped twin must not win over the shown one
  hiddenBig.map = false;
  Client::NewWindow other;
  other.netName = "Quorvane+";
  other.wmClass = "quorvane-plus\0Chromium\0"s;  // the instance name doesn't count
  const Window a = make(app), b = make(big);
  make(hiddenBig);
  make(other);

  const std::pair<std::string, Window> cases[] = {
      {"quorvane-plus", a}, {"quorvane-plus-big", b}, {"quorvane-plus-widget", 0},
      {"Quorvane-plus", 0}, {"quorvane", 0},          {"", 0},
  };
  for (auto& [cls, want] : cases) EXPECT_EQ(windows->findWindowOfClass(cls), want) << cls;
  // b's title is plain "Quorvane+", so the title given here matches nothing; b is found only
  // through its class.
  os::lnx::LinuxDesktop d({.display = screen.display()});
  EXPECT_EQ(d.findWindow({"Quorvane+\u00A0", "quorvane-plus-big"}), b) << "the class decides, not the title";
}

// move takes the outer rectangle, frame included; for {0, 0, 320, 240} width and height are 320
// and 240.
TEST_P(X11Desktop, MovePutsTheOuterRectangleWhereAsked) {
  const Window w = titled("Quorvane+");
  const ScreenRect targets[] = {{100, 80, 500, 380}, {700, 300, 1170, 1000}, {0, 0, 320, 240}};
  for (const ScreenRect& r : targets) {
    windows->move(w, r.left, r.top, r.width(), r.height());
    EXPECT_TRUE(rectIs(w, r)) << text(r) << " but " << text(windows->windowRect(w));
  }
  if (withWm) {
    // Realistic frames: the client is smaller than the rectangle by the frame.
    auto e = client->c.items(w, client->c.atom("_NET_FRAME_EXTENTS"), 4);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_GT(e[2], 0u) << "title bar";
    EXPECT_EQ(client->attributes(w).height, 240 - int(e[2] + e[3]));
    EXPECT_EQ(client->attributes(w).width, 320 - int(e[0] + e[1]));
  } else {
    // With no window manager there is no frame, and the client is as wide as the rectangle.
    EXPECT_EQ(client->attributes(w).width, 320);
  }
}

TEST_P(X11Desktop, TheWidgetIsFramelessAboveOthersAndOutOfTheTaskBar) {
  const Window widget = titled("Quorvane+ widget", 60, 60);
  const Window other = titled("Other", 50, 50);  // opened later: on top, and focused
  ASSERT_TRUE(client->above(other, widget));
  auto& c = client->c;
  // The window manager's active window from the root, or 0 when the property is unset.
  auto active = [&] {
    auto a = c.items(c.root(), c.atom("_NET_ACTIVE_WINDOW"), 1);
    return a.empty() ? Window(0) : Window(a[0]);
  };
  // Only a window manager keeps _NET_ACTIVE_WINDOW, so focus is checked only with one.
  if (withWm) {
    ASSERT_TRUE(client->waitUntil([&] { return active() == other; }));
  }

  // Position 800, 24 and size 432 by 140 give the outer rectangle {800, 24, 1232, 164} checked
  // below.
  windows->styleWidget(widget, 800, 24, 432, 140);

  // Five items: the flags item 2 says the decorations item is given, and decorations 0 asks for no
  // frame.
  EXPECT_EQ(c.items(widget, c.atom("_MOTIF_WM_HINTS")),
            (std::vector<unsigned long>{2, 0, 0, 0, 0}));
  EXPECT_TRUE(client->waitUntil([&] {
    return client->hasAtom(widget, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE") &&
           client->hasAtom(widget, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR") &&
           client->hasAtom(widget, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_PAGER");
  }));
  EXPECT_TRUE(rectIs(widget, {800, 24, 1232, 164})) << text(windows->windowRect(widget));
  // The client fills the whole outer rectangle, which shows that the frame is gone even under
  // openbox.
  EXPECT_EQ(client->attributes(widget).width, 432) << "no frame left around it";
  EXPECT_EQ(client->attributes(widget).height, 140);
  EXPECT_TRUE(client->waitUntil([&] { return client->above(widget, other); }));
  if (withWm) {
    // Styling must leave the focus with the window that had it.
    EXPECT_EQ(active(), other) << "the widget did not take the focus";
    // Above is a state the manager keeps: another window brought forward (after the
    // widget had the focus, so that the change can be seen) stays below it.
    windows->focus(widget);
    ASSERT_TRUE(client->waitUntil([&] { return active() == widget; }));
    windows->focus(other);
    ASSERT_TRUE(client->waitUntil([&] { return active() == other; }));
    EXPECT_TRUE(client->above(widget, other));
  }
}

// An unmapped widget is mapped by styleWidget and appears at the asked place, {500, 300} plus 432
// by 140.
TEST_P(X11Desktop, AWidgetNotYetShownIsShownInPlace) {
  Client::NewWindow s;
  s.netName = "Quorvane+ widget";
  s.map = false;
  const Window widget = make(s);
  windows->styleWidget(widget, 500, 300, 432, 140);
  EXPECT_TRUE(client->waitUntil([&] { return client->shown(widget); }));
  EXPECT_TRUE(rectIs(widget, {500, 300, 932, 440})) << text(windows->windowRect(widget));
  EXPECT_TRUE(client->hasAtom(widget, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"));
}

// Raising must keep the rectangle; comparing the text forms also covers both being empty.
TEST_P(X11Desktop, RaiseTopmostShowsAndRaisesWithoutMoving) {
  const Window widget = titled("Quorvane+ widget", 100, 100);
  const auto before = windows->windowRect(widget);
  ASSERT_TRUE(before);
  const Window other = titled("Other", 120, 120);
  ASSERT_TRUE(client->above(other, widget));
  windows->raiseTopmost(widget);
  EXPECT_TRUE(client->waitUntil([&] { return client->above(widget, other); }));
  EXPECT_TRUE(client->waitUntil(
      [&] { return client->hasAtom(widget, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"); }));
  EXPECT_EQ(text(windows->windowRect(widget)), text(before));

  // A window the user closed away (unmapped) comes back.
  client->c.lib().destroyWindow(client->c.get(), other);
  Client::NewWindow s;
  s.netName = "Hidden";
  s.map = false;
  const Window hidden = make(s);
  // An unmapped window handed to raiseTopmost is mapped again.
  windows->raiseTopmost(hidden);
  EXPECT_TRUE(client->waitUntil([&] { return client->shown(hidden); }));
}

TEST_P(X11Desktop, FocusRestoresRaisesAndActivates) {
  const Window w = titled("Quorvane+", 100, 100);
  const Window other = titled("Other", 120, 120);
  auto& c = client->c;
  if (withWm) {
    // Minimise it as a task bar would (ICCCM: WM_CHANGE_STATE, IconicState).
    c.sendMessage(c.root(), w, c.atom("WM_CHANGE_STATE"), {3},
                  x11test::x11::kSubstructureRedirectMask | x11test::x11::kSubstructureNotifyMask);
    // Sends the request now so that the wait below can see WM_STATE become 3, the iconic state.
    c.sync();
    ASSERT_TRUE(client->waitUntil([&] {
      auto s = c.items(w, c.atom("WM_STATE"), 1);
      return !s.empty() && s[0] == 3;
    }));
  }
  // focus must undo the minimising, put the window on top and make it active.
  windows->focus(w);
  EXPECT_TRUE(client->waitUntil([&] { return client->shown(w) && client->above(w, other); }));
  if (withWm) {
    EXPECT_TRUE(client->waitUntil([&] {
      auto active = c.items(c.root(), c.atom("_NET_ACTIVE_WINDOW"), 1);
      return !active.empty() && active[0] == w;
    }));
  } else {
    // Without a window manager the X input focus itself must be on w.
    Window focused = 0;
    int revert = 0;
    c.lib().getInputFocus(c.get(), &focused, &revert);
    EXPECT_EQ(focused, w);
  }
}

// close must send WM_PROTOCOLS with WM_DELETE_WINDOW in the first data item, format 32;
// waitUntil's handler collects the client messages into messages.
TEST_P(X11Desktop, CloseAsksTheWindowToCloseItself) {
  const Window w = titled("Quorvane+");
  windows->close(w);
  auto& c = client->c;
  EXPECT_TRUE(client->waitUntil([&] {
    for (const auto& m : client->messages)
      if (m.window == w && m.message_type == c.atom("WM_PROTOCOLS") && m.format == 32 &&
          x11test::Atom(m.data.l[0]) == c.atom("WM_DELETE_WINDOW"))
        return true;
    return false;
  }));
  EXPECT_EQ(client->attributes(w).map_state, x11test::x11::kIsViewable) << "asked, not destroyed";
}

TEST_P(X11Desktop, WorkAreaAndDpi) {
  auto& c = client->c;
  if (withWm) {
    // A panel along the bottom edge, as a desktop's task bar reserves its strip.
    Client::NewWindow s;
    s.x = 0, s.y = x11test::kScreenHeight - 40, s.width = x11test::kScreenWidth, s.height = 40;
    s.map = false;
    // The dock type and strut are set while unmapped so that the window manager finds them when
    // the panel is mapped; the strut reserves 40 at the bottom, leaving 1280 by 984.
    const Window panel = make(s);
    c.setItems(panel, c.atom("_NET_WM_WINDOW_TYPE"), x11test::x11::kAtomType,
               {c.atom("_NET_WM_WINDOW_TYPE_DOCK")});
    c.setItems(panel, c.atom("_NET_WM_STRUT"), x11test::x11::kCardinalType, {0, 0, 0, 40});
    c.lib().mapWindow(c.get(), panel);
    c.sync();
    EXPECT_TRUE(client->waitUntil([&] {
      return windows->workArea() ==
             ScreenRect{0, 0, x11test::kScreenWidth, x11test::kScreenHeight - 40};
    })) << text(windows->workArea());
  } else {
    EXPECT_TRUE(windows->workArea() ==
                (ScreenRect{0, 0, x11test::kScreenWidth, x11test::kScreenHeight}));
    // Left behind by a window manager that has gone: not believed.
    c.setItems(c.root(), c.atom("_NET_WORKAREA"), x11test::x11::kCardinalType, {0, 0, 800, 600});
    c.sync();
    EXPECT_TRUE(windows->workArea() ==
                (ScreenRect{0, 0, x11test::kScreenWidth, x11test::kScreenHeight}));
  }

  // With no Xft.dpi in RESOURCE_MANAGER the value is 96; setting 144 there is read back, and
  // deleting the property returns to 96.
  const Window w = titled("Quorvane+");
  EXPECT_EQ(windows->dpi(w), 96);
  c.setBytes(c.root(), 23 /* RESOURCE_MANAGER */, x11test::x11::kStringType,
             "Xcursor.size:\t24\nXft.dpi:\t144\n");
  c.sync();
  EXPECT_EQ(windows->dpi(w), 144);
  c.lib().deleteProperty(c.get(), c.root(), 23);
  c.sync();
  EXPECT_EQ(windows->dpi(w), 96);
}

// After the window is destroyed every call must return nothing or do nothing, and the same
// connection must still find windows and make new ones afterwards.
TEST_P(X11Desktop, AWindowThatIsGoneIsQuietlyNothing) {
  const Window w = titled("Quorvane+");
  client->c.lib().destroyWindow(client->c.get(), w);
  client->c.sync();
  EXPECT_FALSE(windows->windowRect(w));
  windows->move(w, 1, 2, 300, 200);
  windows->styleWidget(w, 1, 2, 300, 200);
  windows->raiseTopmost(w);
  windows->focus(w);
  windows->close(w);
  // The display and this program are still fine.
  EXPECT_EQ(windows->findWindow("Quorvane+"), 0u);
  EXPECT_NE(titled("Still here"), 0u);
}

// Names the two runs by their parameter in the test output.
INSTANTIATE_TEST_SUITE_P(, X11Desktop, ::testing::Values(false, true), [](const auto& info) {
  return info.param ? "Openbox" : "NoWindowManager";
});

// DISPLAY is unset for the loop and restored after, only when it had been set. Each name (empty, a
// display with no server, and nonsense) must give no window, an empty work area, 96 dpi and no
// rectangle, and every action must do nothing.
TEST(X11WindowsWithoutDisplay, FindNothingAndDoNothing) {
  const char* old = std::getenv("DISPLAY");
  std::string saved = old ? old : "";
  ::unsetenv("DISPLAY");
  for (const std::string display : {"", ":4711", "not a display"}) {
    SCOPED_TRACE(display);
    os::lnx::DesktopOptions o;
    o.display = display;
    os::lnx::LinuxDesktop d(o);
    EXPECT_EQ(d.findWindow({"Quorvane+", "quorvane-plus"}), 0u);
    EXPECT_TRUE(d.workArea().empty());
    EXPECT_EQ(d.dpi(1), 96);
    EXPECT_FALSE(d.windowRect(1));
    d.move(1, 0, 0, 100, 100);
    d.styleWidget(1, 0, 0, 100, 100);
    d.raiseTopmost(1);
    d.focus(1);
    d.close(1);
  }
  if (old) ::setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
