/*
 * Drives a real shell::Updater against fakes: an update server that answers the manifest,
 * signature and zip addresses from a table, a fake registry, a fake self-update that records
 * restarts and can be told to fail, and a manual clock whose sleeps only move time. SetUp puts the
 * old program bytes in a fresh per-test folder and publishes a signed 3.72 release for the running
 * 3.71. updater() builds the Updater lazily, so a test or case must arrange the fakes before its
 * first call. Looping tests rebuild the folder and drop the Updater for each case, while the
 * server's request log and some counters carry over.
 */
#include "shell/updater.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fakes/fake_registry.h"
#include "fakes/fake_self_update.h"
#include "fakes/manual_clock.h"
#include "shell/app_windows.h"
#include "shell/update_crypto.h"
#include "unit/shell/update_fake_server.h"
#include "unit/shell/update_test_support.h"

namespace {

namespace fs = std::filesystem;
using updtest::Answer;

// The manifest and signature live on kServer and the zip lives under kSite; the address cases
// below expect any other host, scheme or path form to be refused.
constexpr char kServer[] = "https://updates.test:8443";
constexpr char kSite[] = "https://site.test/";
constexpr char kManifestURL[] = "https://updates.test:8443/update/latest.json";
constexpr char kSigURL[] = "https://updates.test:8443/update/latest.sig";
constexpr char kZipURL[] = "https://site.test/files/quorvane-3.72.zip";

// Reads the whole file as raw bytes; a file that can't be opened yields an empty string rather
// than an error.
std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Hex SHA-256 of the exact archive bytes, so the manifest's sha256 matches the served body unless
// a case alters it.
std::string sha256Hex(const std::string& bytes) {
  shell::Sha256 h;
  h.add(bytes.data(), bytes.size());
  return h.hex();
}

class UpdaterTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Each test gets a folder named after it, cleared first so leftovers from an interrupted run
    // can't satisfy or break the file checks.
    dir_ = fs::temp_directory_path() /
           ("quorvane-updater-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    exe_ = dir_ / "quorvane";
    std::ofstream(exe_, std::ios::binary) << oldProgram_;
    newProgram_ = updtest::programBytes("NEW-3.72");
    // The new program sits inside a version-named folder in the zip; the install test expects it
    // to be found there and copied over exe_.
    publish("3.72", updtest::makeZip({{"quorvane-3.72/quorvane", newProgram_}}));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Signs and serves a manifest listing release version with this archive.
  void publish(const std::string& version, const std::string& zip, const std::string& url = kZipURL,
               const std::string& notes = "Faster.") {
    // zip_ keeps the archive so cases can truncate it or republish it under another version or
    // address.
    zip_ = zip;
    util::json m = {{"linux-x86_64",
                     {{"version", version},
                      {"url", url},
                      {"sha256", sha256Hex(zip)},
                      {"size", zip.size()},
                      {"notes", notes}}}};
    // manifest_ holds the exact signed text; any later change to the served body, even one added
    // newline, no longer matches the signature.
    manifest_ = m.dump();
    server_.answers[kManifestURL] = {200, manifest_};
    // The signature is served as hex with a trailing newline, and the install test expects it to
    // verify that way.
    server_.answers[kSigURL] = {200, signer_.signHex(manifest_) + "\n"};
    // The archive is served at whatever address the manifest names, so a case that lists a foreign
    // address still has a body there and the refusal has to come from the address check, not from
    // a missing answer.
    server_.answers[url] = {200, zip};
  }

  shell::Updater& updater() {
    // Built once and reused; a case that needs a fresh Updater resets updater_ first.
    if (updater_) return *updater_;
    shell::UpdaterSetup s;
    s.config.server = kServer;
    s.config.site = kSite;
    s.config.publicKeyHex = signer_.publicHex();
    // The running version is 3.71, one below the 3.72 that SetUp publishes, so a default check
    // finds a newer release.
    s.version = "3.71";
    s.systemName = "Linux";
    s.releaseKey = "linux-x86_64";
    s.programName = "quorvane";
    s.exePath = exe_.string();
    s.http = &server_;
    s.registry = &registry_;
    s.self = &self_;
    s.clock = &clock_;
    s.autoUpdateOn = [this] { return autoOn_; };
    // True for the first boostFor_ calls only: with boostFor_ = 3, calls 0, 1 and 2 see a boost
    // and the fourth does not.
    s.boostActive = [this] { return boostChecks_++ < boostFor_; };
    s.balloon = [this](const std::string& t, const std::string& x) {
      balloons_.push_back(t + " / " + x);
    };
    s.quit = [this] { ++quits_; };
    // Background jobs are only recorded, never run, so each test decides whether and when a job
    // executes.
    s.startTask = [this](std::string name, std::function<void()> job) {
      tasks_.push_back({name, job});
    };
    updater_ = std::make_unique<shell::Updater>(std::move(s));
    return *updater_;
  }

  // Reads the user-facing status text from the updater's info object; the automatic-check test
  // expects it empty when nothing is found.
  std::string status() { return updater().updateInfo()["status"]; }
  // Counts recorded requests to one address. The log keeps every request made to server_, so loops
  // compare against a count taken before the check.
  int requestsTo(const std::string& url) {
    int n = 0;
    for (const auto& q : server_.requests()) n += q.url == url;
    return n;
  }
  // Nothing of the running program changed and nothing was left beside it.
  void expectUntouched(const std::string& what) {
    EXPECT_EQ(readFile(exe_), oldProgram_) << what;
    // Any leftover such as a .old, .new or .download file makes this name list differ from the
    // single expected entry.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"quorvane"}) << what;
    EXPECT_TRUE(self_.started.empty()) << what;
    EXPECT_EQ(quits_, 0) << what;
  }
  std::optional<std::string> registryValue(const char* name) {
    return registry_.getString(os::RegRoot::CurrentUser, shell::kProgramKey, name);
  }

  fs::path dir_, exe_;
  // Set when the fixture is constructed, before SetUp runs, so SetUp can write it to exe_.
  const std::string oldProgram_ = updtest::programBytes("OLD-3.71");
  std::string newProgram_, zip_, manifest_;
  updtest::Signer signer_;
  updtest::FakeUpdateServer server_;
  fakes::FakeRegistry registry_;
  fakes::FakeSelfUpdate self_;
  fakes::ManualClock clock_;
  bool autoOn_ = true;
  // boostChecks_ counts calls to boostActive; quits_ counts quit requests. SetUp resets neither of
  // them.
  int boostFor_ = 0, boostChecks_ = 0, quits_ = 0;
  std::vector<std::string> balloons_;
  std::vector<std::pair<std::string, std::function<void()>>> tasks_;
  // Declared last so it is destroyed first, before the fakes whose addresses it holds.
  std::unique_ptr<shell::Updater> updater_;
};

TEST_F(UpdaterTest, InstallsASignedNewerReleaseAndStartsTheNewCopy) {
  // true marks the check as asked by the user, so the time since the last check and the automatic
  // setting are not consulted.
  updater().checkForUpdate(true);
  EXPECT_EQ(readFile(exe_), newProgram_);
  // The replaced program is kept beside the new one with a .old suffix until the next start.
  EXPECT_EQ(readFile(dir_.string() + "/quorvane.old"), oldProgram_);
  EXPECT_FALSE(fs::exists(dir_ / "quorvane.new"));
  EXPECT_FALSE(fs::exists(dir_ / "quorvane.download"));
  ASSERT_EQ(self_.started.size(), 1u);
  EXPECT_EQ(self_.started[0],
            (std::vector<std::string>{exe_.string(), "--after-install", "--background"}));
  EXPECT_EQ(quits_, 1);
  EXPECT_EQ(balloons_, std::vector<std::string>{
                           "Quorvane+ updated to 3.72 / It starts again by itself in a moment."});
  // After a successful install the status is left at the download message, with the working flag
  // off and no release offered.
  EXPECT_EQ(status(), "Downloading Quorvane+ 3.72…");
  EXPECT_FALSE(updater().updateInfo()["working"]);
  EXPECT_FALSE(updater().updateInfo().contains("available"));
  // Every request names the program and asks past caches; none follows a redirect.
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& q : requests) {
    EXPECT_FALSE(q.followRedirects);
    EXPECT_EQ(q.method, "GET");
    EXPECT_EQ(q.headers,
              (std::vector<std::pair<std::string, std::string>>{
                  {"User-Agent", "Quorvane+ for Linux/3.71"}, {"Cache-Control", "no-cache"}}));
  }
  // The manifest read is capped at 1 MiB (1 << 20 = 1048576 bytes). The zip is capped at exactly
  // the size the manifest lists and is written to exe_ plus .download.
  EXPECT_EQ(requests[0].maxBytes, 1u << 20);
  EXPECT_EQ(requests[2].maxBytes, zip_.size());
  EXPECT_EQ(requests[2].saveTo, exe_.string() + ".download");
  // The check time is stored as the manual clock's Unix seconds.
  EXPECT_EQ(registryValue(shell::kUpdateChecked), std::to_string(util::unixSeconds(clock_.now())));
  // The next start removes the old copy.
  shell::Updater next(shell::UpdaterSetup{updater().config(), "3.72", "Linux", "linux-x86_64",
                                          "quorvane", exe_.string(), &server_, &registry_, &self_,
                                          &clock_});
  // Leftovers of an interrupted install, including a .download.part- file, must all be removed; a
  // file with the same stem but another suffix must stay.
  std::ofstream(dir_ / "quorvane.new") << "cut short";
  std::ofstream(dir_ / "quorvane.download") << "cut short";
  std::ofstream(dir_ / "quorvane.download.part-00ff00ff00ff") << "cut short";
  std::ofstream(dir_ / "quorvane.notes") << "not ours to remove";
  next.startUpdater();
  EXPECT_FALSE(fs::exists(dir_ / "quorvane.old"));
  EXPECT_FALSE(fs::exists(dir_ / "quorvane.new"));
  EXPECT_FALSE(fs::exists(dir_ / "quorvane.download"));
  EXPECT_FALSE(fs::exists(dir_ / "quorvane.download.part-00ff00ff00ff"));
  EXPECT_TRUE(fs::exists(dir_ / "quorvane.notes"));
  EXPECT_EQ(readFile(exe_), newProgram_);
}

// Each bad answer of the server, with the exact text the user sees. The program stays as
// it was and nothing is left beside it.
TEST_F(UpdaterTest, BadServerAnswersLeaveTheProgramAlone) {
  // A newer release that could not be installed is still announced, as "available" plus a reason.
  // Failures before a release is accepted begin with "Couldn't check".
  const std::string available = "Version 3.72 is available. ";
  const std::string didntWork = available + "The download didn't work – click Download to get it.";
  const std::string checkOut =
      available + "The download didn't check out – click Download to get it.";
  const std::string cantReplace =
      available + "This copy can't replace itself here – click Download to get it.";
  const std::string notSigned =
      "Couldn't check for updates (the update file isn't signed by Hollin).";
  const std::string newest = "You have the newest version (3.71).";
  const std::string unexpected = "Couldn't check for updates (unexpected download address).";
  const std::string program = updtest::programBytes("NEW");
  // Each case changes the served answers or the fakes after SetUp has published a valid 3.72, and
  // names the status it expects.
  struct Case {
    const char* what;
    std::function<void(UpdaterTest&)> arrange;
    std::string status;
  } cases[] = {
      {"bad signature",
       [](UpdaterTest& t) {
         std::string s = t.server_.answers[kSigURL].body;
         // Changes one hex digit of the signature, to 1 if it was 0 and to 0 otherwise, so the
         // character always differs.
         s[10] = s[10] == '0' ? '1' : '0';
         t.server_.answers[kSigURL].body = s;
       },
       notSigned},
      {"another manifest's signature",
       [](UpdaterTest& t) {
         // A valid signature, but over a text one space longer than the served manifest.
         t.server_.answers[kSigURL].body = t.signer_.signHex(t.manifest_ + " ");
       },
       notSigned},
      {"signed by another key",
       [](UpdaterTest& t) {
         updtest::Signer other;
         t.server_.answers[kSigURL].body = other.signHex(t.manifest_);
       },
       notSigned},
      {"empty signature", [](UpdaterTest& t) { t.server_.answers[kSigURL].body = ""; }, notSigned},
      {"manifest changed after signing",
       [](UpdaterTest& t) { t.server_.answers[kManifestURL].body = t.manifest_ + "\n"; },
       notSigned},
      {"older signed release", [](UpdaterTest& t) { t.publish("3.70", t.zip_); }, newest},
      {"equal signed release", [](UpdaterTest& t) { t.publish("3.71.0", t.zip_); }, newest},
      {"no release for this system",
       [](UpdaterTest& t) {
         // Validly signed, but it lists only a windows release, so nothing matches the
         // linux-x86_64 release key.
         t.manifest_ =
             R"({"windows":{"version":"3.72","url":"https://site.test/a.zip","sha256":"00","size":1}})";
         t.server_.answers[kManifestURL].body = t.manifest_;
         t.server_.answers[kSigURL].body = t.signer_.signHex(t.manifest_);
       },
       "Couldn't check for updates (no Linux version listed)."},
      {"manifest 404",
       [](UpdaterTest& t) {
         t.server_.answers[kManifestURL] = {404, "gone"};
       },
       "Couldn't check for updates (HTTP 404)."},
      {"signature 500",
       [](UpdaterTest& t) {
         t.server_.answers[kSigURL] = {500, ""};
       },
       "Couldn't check for updates (HTTP 500)."},
      {"manifest redirect",
       [](UpdaterTest& t) {
         // A 302 is reported as an HTTP error, because no request follows redirects.
         t.server_.answers[kManifestURL] = {302, ""};
       },
       "Couldn't check for updates (HTTP 302)."},
      {"server never answers",
       [](UpdaterTest& t) {
         // With status 0 and a timeout error, the status text names the error instead of an HTTP
         // code.
         t.server_.answers[kManifestURL] = {0, "", os::HttpError::timeout};
       },
       "Couldn't check for updates (timeout)."},
      {"server down", [](UpdaterTest& t) { t.server_.answers.clear(); },
       "Couldn't check for updates (connection refused)."},
      {"address on another host",
       [](UpdaterTest& t) { t.publish("3.72", t.zip_, "https://site.test.evil/q.zip"); },
       unexpected},
      {"http address", [](UpdaterTest& t) { t.publish("3.72", t.zip_, "http://site.test/q.zip"); },
       unexpected},
      {"user info", [](UpdaterTest& t) { t.publish("3.72", t.zip_, "https://u@site.test/q.zip"); },
       unexpected},
      {"dot segments",
       [](UpdaterTest& t) { t.publish("3.72", t.zip_, "https://site.test/a/../q.zip"); },
       unexpected},
      {"%2e segments",
       [](UpdaterTest& t) { t.publish("3.72", t.zip_, "https://site.test/%2e%2e/q.zip"); },
       unexpected},
      {"download one byte short",
       [](UpdaterTest& t) {
         // One byte shorter than the manifest's size. Like the other length and hash cases, it
         // counts as a download that didn't check out.
         t.server_.answers[kZipURL].body = t.zip_.substr(0, t.zip_.size() - 1);
       },
       checkOut},
      {"download truncated",
       [](UpdaterTest& t) { t.server_.answers[kZipURL].body = t.zip_.substr(0, 100); }, checkOut},
      {"download oversize", [](UpdaterTest& t) { t.server_.answers[kZipURL].body = t.zip_ + "x"; },
       checkOut},
      {"wrong SHA",
       [](UpdaterTest& t) {
         std::string z = t.zip_;
         // Flips the lowest bit of the middle byte, so the length stays the same but the hash
         // changes.
         z[z.size() / 2] ^= 1;
         t.server_.answers[kZipURL].body = z;
       },
       checkOut},
      {"download 404",
       [](UpdaterTest& t) {
         // Download failures that come with an HTTP status, here 404 and 301, get the
         // didn't-check-out text rather than didn't-work.
         t.server_.answers[kZipURL] = {404, ""};
       },
       checkOut},
      {"download redirect",
       [](UpdaterTest& t) {
         t.server_.answers[kZipURL] = {301, ""};
       },
       checkOut},
      {"download refused", [](UpdaterTest& t) { t.server_.answers.erase(kZipURL); }, didntWork},
      {"download never answers",
       [](UpdaterTest& t) {
         // With status 0 the download counts as not having worked. The next case, with status 200
         // and the same timeout, is reported as not checking out.
         t.server_.answers[kZipURL] = {0, "", os::HttpError::timeout};
       },
       didntWork},
      {"download trickles past the deadline",
       [](UpdaterTest& t) {
         t.server_.answers[kZipURL] = {200, "", os::HttpError::timeout};
       },
       checkOut},
      {"zip without the program",
       [program](UpdaterTest& t) {
         // A correctly signed and hashed zip whose only entry is not the program.
         t.publish("3.72", updtest::makeZip({{"Quorvane+.exe", program}}));
       },
       checkOut},
      {"zip with only ../ names",
       [program](UpdaterTest& t) {
         // Entry names that climb out of the folder; the case expects no program to be found and
         // the folder to stay untouched.
         t.publish("3.72", updtest::makeZip({{"../evil", program}, {"../../quorvane.d/x", "x"}}));
       },
       checkOut},
      {"entry under 1 MiB",
       [](UpdaterTest& t) {
         // (1u << 20) - 1 = 1048575 bytes, one below 1 MiB, is refused as too small to be the
         // program.
         t.publish("3.72", updtest::makeZip({{"quorvane", std::string((1u << 20) - 1, 'q')}}));
       },
       checkOut},
      {"entry over 100 MiB",
       [](UpdaterTest& t) {
         // (100u << 20) + 1 = 104857601 bytes, one over 100 MiB, is refused as too large.
         t.publish("3.72", updtest::makeZip({{"quorvane", std::string((100u << 20) + 1, '\0')}}));
       },
       checkOut},
      {"bad entry CRC",
       [program](UpdaterTest& t) {
         t.publish("3.72", updtest::makeZip({{"quorvane", program, true, true}}));
       },
       checkOut},
      {"not a zip", [](UpdaterTest& t) { t.publish("3.72", std::string(3u << 20, 'z')); },
       checkOut},
      {"download file can't be written",
       [](UpdaterTest& t) {
         // A file error while saving the download is reported as this copy being unable to replace
         // itself, not as a bad download.
         t.server_.answers[kZipURL] = {200, "", os::HttpError::file};
       },
       cantReplace},
      {"disk full writing the new program", [](UpdaterTest& t) { t.self_.diskSpace = 300000; },
       cantReplace},
      {"new program can't be made", [](UpdaterTest& t) { t.self_.failCreate = true; }, cantReplace},
      {"rename into place fails", [](UpdaterTest& t) { t.self_.failSwap = true; }, cantReplace},
      {"copy the user may not replace", [](UpdaterTest& t) { t.self_.allowed = false; },
       cantReplace},
  };
  // Each case starts from a fresh folder and a fresh Updater, with self_ and balloons_ cleared;
  // the request log and quits_ are not reset.
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    updater_.reset();
    self_.clear();
    balloons_.clear();
    c.arrange(*this);
    // Every case is a user-asked check, so timing and the automatic setting play no part.
    updater().checkForUpdate(true);
    EXPECT_EQ(status(), c.status) << c.what;
    expectUntouched(c.what);
    EXPECT_FALSE(updater().updateInfo()["working"]) << c.what;
    // A newer release that failed is held for "Download", with a notice.
    const bool held = c.status.rfind("Version ", 0) == 0;
    EXPECT_EQ(updater().updateInfo().value("available", ""), held ? "3.72" : "") << c.what;
    EXPECT_EQ(balloons_.size(), held ? 1u : 0u) << c.what;
    if (held) {
      EXPECT_EQ(updater().updateInfo()["url"], kZipURL) << c.what;
      EXPECT_EQ(balloons_[0], "Quorvane+ 3.72 is available / Click the logo › Download to get it.")
          << c.what;
    }
  }
}

TEST_F(UpdaterTest, ACopyThatMayNotReplaceItselfDownloadsNothing) {
  self_.allowed = false;
  // An automatic check that finds a newer release it can't install still sets the status, and it
  // never requests the zip.
  updater().checkForUpdate(false);
  EXPECT_EQ(requestsTo(kManifestURL), 1);
  EXPECT_EQ(requestsTo(kZipURL), 0);
  EXPECT_EQ(
      status(),
      "Version 3.72 is available. This copy can't replace itself here – click Download to get it.");
}

TEST_F(UpdaterTest, FailedRenameBringsTheOldProgramBack) {
  self_.failSwap = true;
  updater().checkForUpdate(false);
  // The zip was downloaded once, yet after the failed rename the folder holds only the old program
  // again.
  EXPECT_EQ(requestsTo(kZipURL), 1);
  expectUntouched("rename fails");
}

TEST_F(UpdaterTest, StartFailureSaysToOpenAgainWithoutOfferingTheInstalledRelease) {
  self_.failStart = true;
  updater().checkForUpdate(true);
  // The new bytes stay in place when the restart fails. The user is told to reopen, the installed
  // release is not offered again, and no quit is asked.
  EXPECT_EQ(readFile(exe_), newProgram_);
  EXPECT_EQ(status(), "Updated – open Quorvane+ again to finish.");
  EXPECT_FALSE(updater().updateInfo().contains("available"));
  EXPECT_EQ(quits_, 0);
}

TEST_F(UpdaterTest, AutomaticChecksFollowTheSettingAndTheTwentyHours) {
  // Registry times are whole Unix seconds; 72000 seconds is the 20 hours.
  const int64_t now = util::unixSeconds(clock_.now());
  struct Case {
    const char* what;
    bool autoOn;
    std::optional<std::string> checked;
    bool fetches;
  } cases[] = {
      {"never checked", true, std::nullopt, true},
      {"automatic updates off", false, std::nullopt, false},
      {"checked an hour ago", true, std::to_string(now - 3600), false},
      {"checked 19:59 ago", true, std::to_string(now - 72000 + 1), false},
      {"checked 20 hours ago", true, std::to_string(now - 72000), true},
      {"checked in the future", true, std::to_string(now + 3600), true},
      {"unreadable time", true, std::string("soon"), true},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    updater_.reset();
    // Cleared so that only this case's stored time, if any, is seen.
    registry_.strings.clear();
    publish("3.70", zip_);  // nothing to install: only whether it asked matters
    autoOn_ = c.autoOn;
    if (c.checked)
      registry_.setString(os::RegRoot::CurrentUser, shell::kProgramKey, shell::kUpdateChecked,
                          *c.checked);
    // Taken before the check because the request log spans all cases.
    const int before = requestsTo(kManifestURL);
    // An automatic check fetches when no time was recorded, when the recorded time is 20 hours or
    // more back, or when it is in the future or unreadable. With the setting off it never fetches.
    updater().checkForUpdate(false);
    EXPECT_EQ(requestsTo(kManifestURL) - before, c.fetches ? 1 : 0) << c.what;
    EXPECT_EQ(status(), "") << c.what << ": an automatic check says nothing";
    if (c.fetches) {
      // A check that fetched records the current time.
      EXPECT_EQ(registryValue(shell::kUpdateChecked), std::to_string(now)) << c.what;
    }
  }
  // Asked by the user, the setting and the time don't matter.
  autoOn_ = false;
  updater().checkForUpdate(true);
  EXPECT_EQ(status(), "You have the newest version (3.71).");
}

TEST_F(UpdaterTest, ACheckWhileOneRunsReturnsAtOnce) {
  publish("3.70", zip_);
  int inner = 0;
  // The fake runs this hook during each request. Only the first run nests a second check, and that
  // check must return without a request and without changing the status.
  server_.duringRequest = [this, &inner] {
    if (inner++ > 0) return;
    EXPECT_TRUE(updater().updateInfo()["working"]);
    EXPECT_EQ(status(), "Checking for updates…");
    updater().checkForUpdate(true);
    EXPECT_EQ(status(), "Checking for updates…");
  };
  updater().checkForUpdate(true);
  EXPECT_EQ(inner, 2);  // the manifest and the signature of the one check
  EXPECT_EQ(requestsTo(kManifestURL), 1);
  EXPECT_EQ(status(), "You have the newest version (3.71).");
  EXPECT_FALSE(updater().updateInfo()["working"]);
}

TEST_F(UpdaterTest, WaitsForABoostToEndUpToAnHour) {
  // boostActive reports a boost for three calls, so the install waits through them.
  boostFor_ = 3;
  updater().checkForUpdate(false);
  EXPECT_EQ(clock_.sleeps(), 3 + 1);  // three waits of five minutes, then the pause before quitting
  EXPECT_EQ(readFile(exe_), newProgram_);

  // The counters are reset by hand because TearDown and SetUp don't touch them.
  TearDown();
  SetUp();
  updater_.reset();
  registry_.strings.clear();
  self_.clear();
  // A boost that never ends within the test: the updater gives up after 60 minutes of clock time
  // without downloading.
  boostFor_ = 1000;
  boostChecks_ = 0;
  quits_ = 0;
  const int downloads = requestsTo(kZipURL);
  const auto start = clock_.now();
  updater().checkForUpdate(false);
  EXPECT_EQ(clock_.now() - start, std::chrono::minutes(60));
  EXPECT_EQ(requestsTo(kZipURL), downloads);
  EXPECT_EQ(status(), "");
  expectUntouched("boost never ended");
  EXPECT_FALSE(updater().updateInfo()["working"]);
}

TEST_F(UpdaterTest, TheLoopWaitsAMinuteThenChecksEverySixHours) {
  // startUpdater only queues the loop as the "updates" task; the test calls firstWait and loopStep
  // itself instead of running it.
  updater().startUpdater();
  ASSERT_EQ(tasks_.size(), 1u);
  EXPECT_EQ(tasks_[0].first, "updates");
  // With 3.70 published, every check ends with nothing to install, so only the request count
  // changes.
  publish("3.70", zip_);
  const auto start = clock_.now();
  updater().firstWait();
  EXPECT_EQ(clock_.now() - start, std::chrono::seconds(60));
  EXPECT_EQ(requestsTo(kManifestURL), 0);
  // Each step checks first and then sleeps six hours.
  updater().loopStep();
  EXPECT_EQ(requestsTo(kManifestURL), 1);
  EXPECT_EQ(clock_.now() - start, std::chrono::seconds(60) + std::chrono::hours(6));
  // At 6, 12 and 18 hours the last check is not yet 20 hours old; at 24 it is.
  updater().loopStep();
  updater().loopStep();
  updater().loopStep();
  EXPECT_EQ(requestsTo(kManifestURL), 1);
  updater().loopStep();
  EXPECT_EQ(requestsTo(kManifestURL), 2);
}

TEST_F(UpdaterTest, WhatsNewAfterAnUpdateShowsTheNotesOnce) {
  publish("3.71", zip_, kZipURL, "  Faster start.\nFewer bugs.\n\n");
  // The last run was 3.70 and this one is 3.71, which makes this start count as an update.
  registry_.setString(os::RegRoot::CurrentUser, shell::kProgramKey, shell::kLastRunVersion, "3.70");
  updater().startUpdater();
  // startUpdater records the running version at once, before the what's-new task runs.
  EXPECT_EQ(registryValue(shell::kLastRunVersion), "3.71");
  ASSERT_EQ(tasks_.size(), 2u);
  EXPECT_EQ(tasks_[0].first, "what's new");
  EXPECT_TRUE(updater().whatsNewInfo().is_null());
  const auto start = clock_.now();
  // Running the task waits 3 seconds of clock time before it publishes the notes.
  tasks_[0].second();
  EXPECT_EQ(clock_.now() - start, std::chrono::seconds(3));
  // Notes are trimmed at both ends: leading spaces and trailing newlines go, and the inner newline
  // stays.
  EXPECT_EQ(updater().whatsNewInfo(),
            (util::json{{"version", "3.71"}, {"notes", "Faster start.\nFewer bugs."}}));
  EXPECT_EQ(balloons_,
            std::vector<std::string>{"Quorvane+ 3.71 / Updated – open it to see what's new."});
  updater().whatsNewSeen();
  EXPECT_TRUE(updater().whatsNewInfo().is_null());
}

TEST_F(UpdaterTest, WhatsNewOnlyAfterAnUpdateWithNotesForThisVersion) {
  struct Case {
    const char* what;
    std::optional<std::string> lastRun, checked;
    std::string version, notes;
    bool shown;
  } cases[] = {
      {"first run ever", std::nullopt, std::nullopt, "3.71", "n", false},
      {"same version again", std::string("3.71"), std::string("1"), "3.71", "n", false},
      {"older version ran", std::string("3.70"), std::nullopt, "3.71", "n", true},
      {"a version before LastRunVersion ran", std::nullopt, std::string("1700000000"), "3.71", "n",
       true},
      {"manifest lists another version", std::string("3.70"), std::nullopt, "3.72", "n", false},
      {"blank notes", std::string("3.70"), std::nullopt, "3.71", " \n\t", false},
  };
  // Each case reuses the same folder and fakes but clears the recorded tasks, balloons and
  // registry, and builds a new Updater.
  for (const Case& c : cases) {
    updater_.reset();
    tasks_.clear();
    balloons_.clear();
    registry_.strings.clear();
    using os::RegRoot;
    // With no LastRunVersion, a stored UpdateChecked time still marks an earlier version as having
    // run, so notes are shown. With neither value it is a first run and nothing is shown.
    if (c.lastRun)
      registry_.setString(RegRoot::CurrentUser, shell::kProgramKey, shell::kLastRunVersion,
                          *c.lastRun);
    if (c.checked)
      registry_.setString(RegRoot::CurrentUser, shell::kProgramKey, shell::kUpdateChecked,
                          *c.checked);
    publish(c.version, zip_, kZipURL, c.notes);
    updater().startUpdater();
    // Only what's-new tasks are run; the update loop task stays queued and is never run.
    for (auto& t : tasks_)
      if (t.first == "what's new") t.second();
    EXPECT_EQ(!updater().whatsNewInfo().is_null(), c.shown) << c.what;
    EXPECT_EQ(balloons_.size(), c.shown ? 1u : 0u) << c.what;
  }
}

}  // namespace
