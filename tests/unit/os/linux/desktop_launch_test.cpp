// Starting the browser without its page address on any command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "linux_test_support.h"
#include "os/linux/browser_launch.h"
#include "os/linux/desktop.h"
#include "os/linux/forward_page.h"
#include "util/strings.h"

namespace {

using namespace os::lnx;

// ---- reading the page back as a browser would ---------------------------------------

std::string percentDecode(const std::string& s) {
  // Each "%" followed by two hex digits becomes one byte, so "%41%2F" gives "A/"; a short or
  // malformed escape such as "%4" at the end is copied unchanged.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && util::hexDigit(s[i + 1]) >= 0 &&
        util::hexDigit(s[i + 2]) >= 0) {
      out += char(util::hexDigit(s[i + 1]) * 16 + util::hexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string htmlDecode(const std::string& s) {
  // Matching is a single left-to-right pass, so "&amp;lt;" decodes to "&lt;" and not to "<".
  const std::pair<std::string, char> entities[] = {
      {"&quot;", '"'}, {"&#39;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool matched = false;
    for (auto& [name, c] : entities) {
      if (s.compare(i, name.size(), name) == 0) {
        out += c;
        i += name.size();
        matched = true;
        break;
      }
    }
    if (!matched) out += s[i++];
  }
  return out;
}

// The text of a double-quoted script string starting at s[0]; "\u0000" when malformed.
std::string scriptDecode(const std::string& s) {
  if (s.empty() || s[0] != '"') return "\\u0000";
  std::string out;
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= s.size()) break;
    if (s[i] == 'u' && i + 4 < s.size()) {
      out += char(std::stoi(s.substr(i + 1, 4), nullptr, 16));
      i += 4;
    } else {
      // Any other escaped character stands for itself, so "\/" gives "/" and "\"" gives a quote.
      out += s[i];
    }
  }
  return "\\u0000";
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes one past each hit, so overlapping matches are counted too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The address in each of the page's three places, as the browser reads it.
struct Targets {
  std::string script, refresh, link;
};

// Each place is decoded by its own context's rules: the script string as a script literal, and the
// refresh and the link as HTML attributes; a place that is not found stays empty.
Targets targetsOf(const std::string& page) {
  Targets t;
  std::smatch m;
  if (std::regex_search(page, m, std::regex(R"re(location\.replace\(("(?:[^"\\]|\\.)*")\);)re")))
    t.script = scriptDecode(m[1].str());
  if (std::regex_search(page, m, std::regex(R"re(content="0;url=([^"]*)")re")))
    t.refresh = htmlDecode(m[1].str());
  if (std::regex_search(page, m, std::regex(R"re(<a href="([^"]*)")re")))
    t.link = htmlDecode(m[1].str());
  return t;
}

TEST(DesktopForwardingPage, EveryPlaceLeadsToTheAddressAndNothingBreaksOut) {
  // The addresses try quotes, a closing script tag, comment openers, control characters, a U+2028
  // line separator, an upper-case scheme, and an "&amp;" that already sits in the address.
  const std::string hostile[] = {
      "http://127.0.0.1:8123/?t=AbC123&big=1",
      "http://127.0.0.1:8123/?t=\"><script>alert(1)</script>",
      "http://127.0.0.1:8123/?t=';alert(1);//\\",
      "http://127.0.0.1:8123/?t=</script><!--<script>",
      "http://127.0.0.1:8123/?t=a b\t\n\r\xe2\x80\xa8\xc3\xa9`{|}^",
      "HTTPS://example.test/x?t=1&y=&amp;#frag",
  };
  for (const std::string& url : hostile) {
    SCOPED_TRACE(url);
    const std::string page = forwardingPage(url);
    Targets t = targetsOf(page);
    // After context decoding, percent-decoding gives back the exact address, so the page may
    // percent-escape characters but must change nothing else.
    EXPECT_EQ(percentDecode(t.script), url);
    EXPECT_EQ(percentDecode(t.refresh), url);
    EXPECT_EQ(percentDecode(t.link), url);
    // Nothing of the address opens or closes an element or a comment of its own.
    EXPECT_EQ(count(page, "<script"), 1u);
    EXPECT_EQ(count(page, "</script"), 1u);
    EXPECT_EQ(count(page, "<!--"), 0u);
    EXPECT_EQ(count(page, "<a "), 1u);
    EXPECT_EQ(count(page, "<meta"), 3u);
  }
}

TEST(DesktopForwardingPage, EscapesAlreadyInTheAddressStayAsTheyAre) {
  Targets t = targetsOf(forwardingPage("http://127.0.0.1:8123/?t=%41%2F"));
  // Here the result is compared without percent-decoding, so the page leaves "%" as it is instead
  // of escaping it to "%25".
  EXPECT_EQ(t.script, "http://127.0.0.1:8123/?t=%41%2F");
  EXPECT_EQ(t.refresh, "http://127.0.0.1:8123/?t=%41%2F");
}

TEST(DesktopForwardingPage, OnlyWebAddressesAreForwardedTo) {
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:5000/?t=x", true},
      {"HTTPS://host/", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<script>", false},
      {"  http://host/", false},
      {"http://", false},
      {"", false},
  };
  // Only http and https are accepted, with the scheme in any case; leading blanks and a missing
  // host are refused.
  for (auto [url, ok] : cases) EXPECT_EQ(forwardableAddress(url), ok) << url;
}

TEST(DesktopForwardingPage, NamesStayPerPageAndNeverHoldTheToken) {
  const std::string app = forwardingFileName("http://127.0.0.1:5000/?t=SECRETONE");
  // Names are "page-" followed by 16 lowercase hex digits and ".html".
  EXPECT_TRUE(std::regex_match(app, std::regex("page-[0-9a-f]{16}\\.html")));
  EXPECT_EQ(forwardingFileName("http://127.0.0.1:5000/?t=OTHERSECRET"), app);
  const std::string big = forwardingFileName("http://127.0.0.1:5000/?t=SECRETONE&big=1");
  const std::string widget = forwardingFileName("http://127.0.0.1:5000/widget.html?t=SECRETONE");
  const std::string otherPort = forwardingFileName("http://127.0.0.1:5001/?t=SECRETONE");
  EXPECT_NE(big, app);
  EXPECT_NE(widget, app);
  EXPECT_NE(widget, big);
  EXPECT_NE(otherPort, app);
  EXPECT_EQ(forwardingFileName("http://127.0.0.1:5000/?t=X&big=1"), big);
}

TEST(DesktopForwardingPage, OnlyNamesOfForwardingPagesAreRecognised) {
  // The recogniser accepts only the exact form: lowercase hex, exactly 16 digits, the "page-"
  // prefix and the ".html" suffix.
  EXPECT_TRUE(os::lnx::isForwardingFileName(forwardingFileName("http://127.0.0.1:5000/?t=S")));
  for (const char* other :
       {"page-0123456789ABCDEF.html", "page-0123456789abcde.html", "page-0123456789abcdef0.html",
        "page-0123456789abcdef.htm", "xpage-0123456789abcdef.html", "page-0123456789abcdeg.html",
        "url", "instance.lock", ""})
    EXPECT_FALSE(os::lnx::isForwardingFileName(other)) << other;
}

// ---- which browser -------------------------------------------------------------------

TEST(DesktopBrowserChoice, NameOrderWinsOverPathOrder) {
  struct Case {
    std::vector<std::pair<int, std::string>> executables;  // folder index, name
    std::vector<std::pair<int, std::string>> others;       // present but not runnable
    int wantFolder;
    std::string want;
  };
  // The cases show that google-chrome ranks above chromium, chromium above chromium-browser, and
  // microsoft-edge-stable above google-chrome, whatever the folder order; the same name in both
  // folders goes to the first folder, and non-runnable files and firefox are not chosen.
  const Case cases[] = {
      {{{0, "chromium"}, {1, "google-chrome"}}, {}, 1, "google-chrome"},
      {{{0, "chromium-browser"}, {1, "chromium"}}, {}, 1, "chromium"},
      {{{0, "google-chrome"}, {1, "microsoft-edge-stable"}}, {}, 1, "microsoft-edge-stable"},
      {{{1, "microsoft-edge"}, {0, "microsoft-edge"}}, {}, 0, "microsoft-edge"},
      {{{1, "google-chrome-stable"}}, {{0, "microsoft-edge"}}, 1, "google-chrome-stable"},
      {{}, {{0, "chromium"}}, -1, ""},
      {{{0, "firefox"}}, {}, -1, ""},
  };
  for (const Case& c : cases) {
    linuxtest::TempFolder tmp;
    const std::string dirs[] = {tmp / "a", tmp / "b"};
    for (auto& [i, name] : c.executables) linuxtest::writeScript(dirs[i] + "/" + name, "exit 0");
    for (auto& [i, name] : c.others) {
      linuxtest::writeText(dirs[i] + "/" + name, "#!/bin/sh\n");
      ::chmod((dirs[i] + "/" + name).c_str(), 0644);
    }
    const std::string want = c.wantFolder < 0 ? "" : dirs[c.wantFolder] + "/" + c.want;
    // The second PATH entry ends with a slash, yet the expected result has a single slash between
    // folder and name.
    EXPECT_EQ(findBrowser(dirs[0] + ":" + dirs[1] + "/"), want) << c.want;
  }
}

TEST(DesktopBrowserChoice, FoldersAndRelativeEntriesAreNoBrowsers) {
  linuxtest::TempFolder tmp;
  // A folder named like a browser is not taken as one.
  std::filesystem::create_directories(tmp / "a/chromium");
  linuxtest::writeScript(tmp / "b/google-chrome", "exit 0");
  EXPECT_EQ(findBrowser(tmp / "a"), "");
  // A relative PATH entry names the working folder's programs: never used.
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(tmp.path());
  // The working folder holds b/google-chrome, yet the relative "b", the empty entry and "." are
  // all passed over; only the absolute entry at the next line finds it.
  EXPECT_EQ(findBrowser("b::."), "");
  EXPECT_EQ(findBrowser("b:" + (tmp / "b")), tmp / "b/google-chrome");
  std::filesystem::current_path(old);
}

// ---- starting it ---------------------------------------------------------------------

class DesktopLaunch : public ::testing::Test {
 protected:
  linuxtest::TempFolder tmp;
  // Members start in declaration order, so tmp exists before these paths are built; SetUp makes
  // only tmp/run, which leaves the runtime folder to be created by the desktop itself (its 0700
  // mode is checked later).
  std::string runtime = tmp / "run/quorvane";
  std::string record = tmp / "args.txt";
  // Writes its arguments one a line, in one step so the test never reads half of them.
  std::string fakeBrowser = linuxtest::writeScript(
      tmp / "bin/fake-browser", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record +
                                    ".part\"; mv \"" + record + ".part\" \"" + record + "\"");

  void SetUp() override { std::filesystem::create_directories(tmp / "run"); }

  // opener is the program openInDefaultBrowser runs, and here it is the same recording script as
  // the browser.
  LinuxDesktop desktop(bool asRoot) {
    DesktopOptions o;
    o.display = ":4711";
    o.runtimeFolder = runtime;
    o.opener = fakeBrowser;
    o.asRoot = asRoot;
    return LinuxDesktop(o);
  }
  // "(nothing)" makes a missing record fail the comparison with a readable value; trim drops the
  // last newline before the lines are split.
  std::vector<std::string> recordedArgs() {
    if (!linuxtest::waitFor([&] { return linuxtest::exists(record); })) return {"(nothing)"};
    return util::split(util::trim(linuxtest::readText(record)), '\n');
  }
};

TEST_F(DesktopLaunch, TheBrowserGetsAPrivatePageInsteadOfTheAddress) {
  const std::string url = "http://127.0.0.1:5000/?t=S3cr3tT0ken&big=1";
  for (bool asRoot : {false, true}) {
    SCOPED_TRACE(asRoot);
    // The second pass would otherwise read the first pass's record.
    std::filesystem::remove(record);
    ASSERT_TRUE(desktop(asRoot).startBrowser(
        fakeBrowser, {"--app=" + url, "--user-data-dir=/p", "--window-size=1100,760"}));
    const std::string page = runtime + "/" + forwardingFileName(url);
    // The page switch takes the --app argument's place and the caller's other switches keep their
    // order; --no-sandbox (root only) and then --ozone-platform=x11 are appended after them.
    std::vector<std::string> want = {"--app=file://" + page, "--user-data-dir=/p",
                                     "--window-size=1100,760"};
    if (asRoot) want.push_back("--no-sandbox");
    want.push_back("--ozone-platform=x11");
    EXPECT_EQ(recordedArgs(), want);
    // Without its sandbox the browser puts a warning bar over the page.
    EXPECT_EQ(desktop(asRoot).browserNoticeHeight(), asRoot ? 56 : 0);
    EXPECT_EQ(linuxtest::modeOf(page), 0600u);
    EXPECT_EQ(linuxtest::modeOf(runtime), 0700u);
    EXPECT_EQ(targetsOf(linuxtest::readText(page)).script, url);
  }
}

TEST_F(DesktopLaunch, SwitchesTheCallerGaveAreNotRepeated) {
  // The caller already gave both switches, so nothing is added, and the wayland choice is not
  // replaced by x11.
  ASSERT_TRUE(desktop(true).startBrowser(
      fakeBrowser, {"--no-sandbox", "--ozone-platform=wayland", "--no-first-run"}));
  EXPECT_EQ(recordedArgs(), (std::vector<std::string>{"--no-sandbox", "--ozone-platform=wayland",
                                                      "--no-first-run"}));
}

TEST_F(DesktopLaunch, EachRunRewritesThePageWithTheNewAddress) {
  auto d = desktop(false);
  // Both addresses differ only in t, so they share one page file name and the second run rewrites
  // that file.
  ASSERT_TRUE(d.startBrowser(fakeBrowser, {"--app=http://127.0.0.1:5000/?t=first"}));
  ASSERT_TRUE(linuxtest::waitFor([&] { return linuxtest::exists(record); }));
  std::filesystem::remove(record);
  ASSERT_TRUE(d.startBrowser(fakeBrowser, {"--app=http://127.0.0.1:5000/?t=second"}));
  ASSERT_TRUE(linuxtest::waitFor([&] { return linuxtest::exists(record); }));
  std::vector<std::string> files;
  for (auto& e : std::filesystem::directory_iterator(runtime)) files.push_back(e.path().string());
  // A single entry also shows that no temporary file from writing the page was left beside it.
  ASSERT_EQ(files.size(), 1u) << "one page, no temporary files left";
  EXPECT_EQ(targetsOf(linuxtest::readText(files[0])).script, "http://127.0.0.1:5000/?t=second");
}

TEST_F(DesktopLaunch, WithoutASafePageTheBrowserIsNotStarted) {
  struct Case {
    const char* why;
    std::function<void()> prepare;
    std::string url;
  };
  // The cases are a non-web address, a runtime folder anyone may write in, and a runtime folder
  // that is a symbolic link; the call to remove_all first removes whatever the previous case made.
  const Case cases[] = {
      {"not a web address", [] {}, "javascript:alert(1)"},
      {"folder others may write in",
       [&] {
         std::filesystem::create_directories(runtime);
         ::chmod(runtime.c_str(), 0777);
       },
       "http://127.0.0.1:5000/?t=x"},
      {"folder is a link",
       [&] {
         std::filesystem::create_directories(tmp / "elsewhere");
         std::filesystem::create_directory_symlink(tmp / "elsewhere", runtime);
       },
       "http://127.0.0.1:5000/?t=x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::error_code ec;
    std::filesystem::remove_all(runtime, ec);
    c.prepare();
    EXPECT_FALSE(desktop(false).startBrowser(fakeBrowser, {"--app=" + c.url}));
    desktop(false).openInDefaultBrowser(c.url);
    EXPECT_FALSE(linuxtest::exists(record));
    // Nothing may be written through the link into the folder it points to.
    EXPECT_FALSE(linuxtest::exists(tmp / "elsewhere/" + forwardingFileName(c.url)));
  }
  // A browser path that does not exist, or an empty one, also fails.
  EXPECT_FALSE(desktop(false).startBrowser(tmp / "bin/missing", {"--no-first-run"}));
  EXPECT_FALSE(desktop(false).startBrowser("", {}));
}

TEST_F(DesktopLaunch, TheDefaultBrowserIsHandedThePageFile) {
  const std::string url = "http://127.0.0.1:5000/widget.html?t=Tok3n";
  desktop(false).openInDefaultBrowser(url);
  const std::string page = runtime + "/" + forwardingFileName(url);
  // The default browser gets only the page file's path; the address reaches it through the page's
  // link.
  EXPECT_EQ(recordedArgs(), std::vector<std::string>{page});
  EXPECT_EQ(linuxtest::modeOf(page), 0600u);
  EXPECT_EQ(targetsOf(linuxtest::readText(page)).link, url);
}

// Sets environment variables for one test and puts the old values back.

TEST_F(DesktopLaunch, WithoutAScreenNoBrowserIsStarted) {
  // EnvGuard puts DISPLAY and WAYLAND_DISPLAY back when the test ends.
  linuxtest::EnvGuard env;
  env.unset("DISPLAY");
  env.unset("WAYLAND_DISPLAY");
  DesktopOptions o;
  o.runtimeFolder = runtime;
  o.opener = fakeBrowser;
  o.asRoot = false;
  LinuxDesktop headless(o);
  EXPECT_FALSE(headless.startBrowser(fakeBrowser, {"--app=http://127.0.0.1:5000/?t=x"}));
  headless.openInDefaultBrowser("http://127.0.0.1:5000/?t=x");
  // A browser started by either call would write the record within this wait.
  EXPECT_FALSE(linuxtest::waitFor([&] { return linuxtest::exists(record); },
                                  std::chrono::milliseconds(300)));

  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  // With only a Wayland display set, start succeeds and the x11 switch is not added.
  EXPECT_TRUE(headless.startBrowser(fakeBrowser, {"--no-first-run"}));
  EXPECT_EQ(recordedArgs(), std::vector<std::string>{"--no-first-run"})
      << "no X switch under Wayland";
  ::unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
