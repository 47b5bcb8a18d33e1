// The real browser (Debian's chromium) shows a page of a small local server in an app
// window on a private X server: found by its title, placed, closed, and never given
// the page's secret on a command line.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <random>

#include "linux_test_support.h"
#include "os/linux/desktop.h"
#include "os/linux/fd.h"
#include "util/strings.h"
#include "x11_test_display.h"

namespace {

using os::lnx::UniqueFd;

// Answers every request with a page titled as the program's app window, and keeps the
// request lines.
class PageServer {
 public:
  // Binds to the loopback address with port 0, so the kernel picks a free port and getsockname
  // reads it back; if socket, bind, listen or getsockname fails, port_ stays 0, no thread starts,
  // and SetUp's port check stops the test.
  PageServer() {
    // SOCK_CLOEXEC keeps the listening socket out of the browser processes this test starts.
    listen_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The eventfd exists only to wake the serving thread's poll when the server is destroyed.
    stop_.reset(::eventfd(0, EFD_CLOEXEC));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listen_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_.get(), 16) != 0 ||
        ::getsockname(listen_.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Writing to the eventfd makes serve() return on its next poll; the join happens in the body, so
  // it comes before the listen_ and stop_ members are closed.
  ~PageServer() {
    uint64_t one = 1;
    if (::write(stop_.get(), &one, sizeof one) < 0) {
      // The thread also ends when the socket closes below.
    }
    // joinable() is false when the constructor returned early, and calling join then would throw.
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  // Returns a copy under the lock, because the serving thread may append at the same moment.
  std::vector<std::string> requests() {
    std::lock_guard l(mu_);
    return requests_;
  }

 private:
  // Handles one connection at a time: it reads the request head, records its first line, sends one
  // fixed page, and closes the connection when c leaves scope.
  void serve() {
    for (;;) {
      pollfd p[2] = {{stop_.get(), POLLIN, 0}, {listen_.get(), POLLIN, 0}};
      // A failed poll, such as one cut short by a signal, is simply retried.
      if (::poll(p, 2, -1) < 0) continue;
      // Stop is checked before accepting, so shutdown wins even if a connection is also waiting.
      if (p[0].revents) return;
      UniqueFd c(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!c.valid()) continue;
      // The 2-second receive timeout limits how long one silent client can hold the loop, and so
      // how long the destructor's join can wait.
      timeval tv{2, 0};
      ::setsockopt(c.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      std::string head;
      char buf[2048];
      ssize_t n;
      // Reading stops at the blank line that ends the head, or when recv returns 0 or -1 (peer
      // closed or timeout); any request body is left unread.
      while (head.find("\r\n\r\n") == std::string::npos &&
             (n = ::recv(c.get(), buf, sizeof buf, 0)) > 0)
        head.append(buf, size_t(n));
      // A connection that sent nothing is neither recorded nor answered.
      if (head.empty()) continue;
      {
        std::lock_guard l(mu_);
        // Only the request line is kept, such as "GET /?t=Tk… HTTP/1.1", which the test compares
        // exactly.
        requests_.push_back(head.substr(0, head.find("\r\n")));
      }
      const std::string body =
          "<!DOCTYPE html><html><head><title>Quorvane+</title></head><body>Hello</body></html>";
      const std::string reply =
          util::format(
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: %zu\r\n"
              "Cache-Control: no-store\r\nConnection: close\r\n\r\n",
              body.size()) +
          body;
      // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
      // would end the test binary.
      if (::send(c.get(), reply.data(), reply.size(), MSG_NOSIGNAL) < 0) {
        // The browser went away; nothing to answer.
      }
    }
  }

  UniqueFd listen_, stop_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::string> requests_;
};

struct Process {
  int pid = 0;
  int session = 0;
  char state = 0;
  std::string cmdline;  // arguments joined by blanks
};

// Lists every numeric /proc entry; a process that exits during the scan yields an empty stat, has
// no ')', and is skipped.
std::vector<Process> processes() {
  std::vector<Process> out;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    Process p;
    p.pid = std::stoi(name);
    std::string stat = linuxtest::readText("/proc/" + name + "/stat");
    // rfind is used because the command name inside the parentheses may itself hold ')' or blanks;
    // the fields after ") " are state, parent, process group and session.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    int ppid = 0, group = 0;
    rest >> p.state >> ppid >> group >> p.session;
    p.cmdline = linuxtest::readText("/proc/" + name + "/cmdline");
    // The NULs that separate arguments become blanks, so the trailing NUL leaves a trailing blank.
    std::replace(p.cmdline.begin(), p.cmdline.end(), '\0', ' ');
    out.push_back(std::move(p));
  }
  return out;
}

// The processes of a session that have not ended.
std::vector<Process> running(int session) {
  std::vector<Process> out;
  for (Process& p : processes())
    if (p.session == session && p.state != 'Z') out.push_back(std::move(p));
  return out;
}

std::string randomToken() {
  std::random_device rd;
  // Two random 32-bit values as 8 hex digits each give "Tk" plus 16 digits, so finding this value
  // in any command line can only mean it leaked from this test.
  return util::format("Tk%08x%08x", rd(), rd());
}

// The bool goes to screen.start; the suite naming below maps false to no window manager and true
// to Openbox.
class DesktopChromium : public ::testing::TestWithParam<bool> {
 protected:
  x11test::VirtualScreen screen;
  std::unique_ptr<x11test::Client> client;
  linuxtest::TempFolder tmp;
  PageServer server;
  std::unique_ptr<os::lnx::LinuxDesktop> desktop;
  std::string browser;
  std::string savedDisplay;
  bool hadDisplay = false;
  int browserSession = 0;

  void SetUp() override {
    // A default-built desktop only finds the browser here; it is built before DISPLAY is changed.
    browser = os::lnx::LinuxDesktop().browserPath();
    if (browser.empty()) GTEST_SKIP() << "no Chromium-family browser is installed";
    std::string why = screen.start(GetParam());
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_GT(server.port(), 0);
    client = std::make_unique<x11test::Client>(screen.display());
    ASSERT_TRUE(client->c);
    // The browser finds its display where it always does.
    if (const char* d = std::getenv("DISPLAY")) hadDisplay = true, savedDisplay = d;
    ::setenv("DISPLAY", screen.display().c_str(), 1);
    os::lnx::DesktopOptions o;
    o.runtimeFolder = tmp / "run";
    desktop = std::make_unique<os::lnx::LinuxDesktop>(o);
  }

  void TearDown() override {
    // Whatever the test left running of the browser goes, whichever way it ended.
    std::vector<int> sessions;
    // Two sources: the session the test recorded, plus any process naming this test's profile
    // folder, which covers a test that failed before it set browserSession.
    if (browserSession > 0) sessions.push_back(browserSession);
    for (const Process& p : processes())
      if (p.cmdline.find(tmp / "profile") != std::string::npos) sessions.push_back(p.session);
    for (int s : sessions) {
      // Each live process of the session is killed, then the loop waits up to 10 s until none but
      // zombies remain.
      for (const Process& p : running(s)) ::kill(p.pid, SIGKILL);
      linuxtest::waitFor([&] { return running(s).empty(); }, std::chrono::seconds(10));
    }
    if (hadDisplay) ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    else ::unsetenv("DISPLAY");
    // The client is released before the screen stops, because it is connected to that display.
    client.reset();
    screen.stop();
  }

  // The --app address is the real one; startBrowser is expected to swap it for a local page file,
  // and --class is the value findWindow matches on.
  std::vector<std::string> appArgs(const std::string& url) {
    return {"--app=" + url,
            "--user-data-dir=" + (tmp / "profile"),
            "--no-first-run",
            "--no-default-browser-check",
            "--hide-crash-restore-bubble",
            "--disable-features=Translate",
            "--window-size=470,880",
            "--class=quorvane-plus-test"};
  }
};

TEST_P(DesktopChromium, AppWindowIsFoundPlacedStyledAndClosedWithoutTheSecretOnACommandLine) {
  const std::string token = randomToken();
  const std::string url = util::format("http://127.0.0.1:%d/?t=%s", server.port(), token.c_str());
  ASSERT_TRUE(desktop->startBrowser(browser, appArgs(url)));

  // The page sets the title once it has loaded through the forwarding page; the
  // window's class is the one it was started with.
  os::WindowId w = 0;
  // A cold browser start can be slow, hence the 90-second wait; an empty field in the query
  // matches any value.
  ASSERT_TRUE(client->waitUntil([&] { return (w = desktop->findWindow({"Quorvane+", ""})) != 0; },
                                std::chrono::seconds(90)));
  EXPECT_EQ(desktop->findWindow({"", "quorvane-plus-test"}), w);
  // The title matches but the class does not, so both given fields must match.
  EXPECT_EQ(desktop->findWindow({"Quorvane+", "quorvane-plus-other"}), 0u) << "the class decides";
  bool asked = false;
  for (const std::string& r : server.requests()) asked |= r == "GET /?t=" + token + " HTTP/1.1";
  EXPECT_TRUE(asked) << "the forwarding page led the browser to the address";

  const std::string pageSwitch = "--app=file://" + (tmp / "run/");
  for (const Process& p : processes()) {
    // Every process on the machine is checked, not just the browser's.
    EXPECT_EQ(p.cmdline.find(token), std::string::npos) << p.pid << ": " << p.cmdline;
    if (p.cmdline.find(pageSwitch) != std::string::npos) browserSession = p.session;
  }
  ASSERT_GT(browserSession, 0) << "the browser's command line names the page file";
  EXPECT_GT(running(browserSession).size(), 1u) << "the browser and its helpers";

  const os::ScreenRect want{60, 40, 700, 560};
  // move takes left, top, width and height; as the styled check below shows, right = left + width
  // (800 + 432 = 1232).
  desktop->move(w, want.left, want.top, want.width(), want.height());
  EXPECT_TRUE(client->waitUntil([&] {
    auto r = desktop->windowRect(w);
    return r && r->left == want.left && r->top == want.top && r->right == want.right &&
           r->bottom == want.bottom;
  }));

  // Styled as the widget: the browser's window loses its frame and stays on top.
  desktop->styleWidget(w, 800, 24, 432, 140);
  auto& c = client->c;
  EXPECT_TRUE(client->waitUntil([&] {
    auto r = desktop->windowRect(w);
    return r && r->left == 800 && r->top == 24 && r->right == 1232 && r->bottom == 164 &&
           client->hasAtom(w, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE");
  })) << (desktop->windowRect(w) ? desktop->windowRect(w)->right : -1);
  // The client's own width of 432 shows the size applies to the window itself and not to a frame
  // around it.
  EXPECT_EQ(client->attributes(w).width, 432);
  // In the Motif hints layout the first item, 2, marks the decorations field as set and the third,
  // 0, asks for no decorations.
  EXPECT_EQ(c.items(w, c.atom("_MOTIF_WM_HINTS")), (std::vector<unsigned long>{2, 0, 0, 0, 0}));
  // Only a window manager writes _NET_FRAME_EXTENTS, so this check runs only in the Openbox case.
  if (GetParam()) {
    EXPECT_TRUE(client->waitUntil([&] {
      return c.items(w, c.atom("_NET_FRAME_EXTENTS"), 4) == std::vector<unsigned long>{0, 0, 0, 0};
    }));
  }

  // The browser should exit once its last window closes; up to 60 s is allowed for every process
  // of its session to end.
  desktop->close(w);
  EXPECT_TRUE(
      linuxtest::waitFor([&] { return running(browserSession).empty(); }, std::chrono::seconds(60)))
      << "the browser ended with its last window";
  EXPECT_EQ(desktop->findWindow({"Quorvane+", ""}), 0u);
  EXPECT_EQ(desktop->findWindow({"", "quorvane-plus-test"}), 0u);
}

INSTANTIATE_TEST_SUITE_P(, DesktopChromium, ::testing::Values(false, true), [](const auto& info) {
  return info.param ? "Openbox" : "NoWindowManager";
});

}  // namespace
