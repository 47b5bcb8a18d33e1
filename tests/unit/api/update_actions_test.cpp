// The page's side of updates: the three actions and the "update" and "whatsNew" entries.
#include <gtest/gtest.h>

#include "api/actions.h"
#include "api/state.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_self_update.h"
#include "fakes/fake_shell.h"
#include "fakes/manual_clock.h"
#include "settings/settings_store.h"
#include "shell/app_windows.h"
#include "shell/updater.h"
#include "unit/api/test_server.h"
#include "unit/shell/update_fake_server.h"
#include "unit/shell/update_test_support.h"

namespace {

using util::json;

class UpdateActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The platform takes ownership through reset, and shell_ stays as a raw pointer so tests can
    // read back the calls the shell got.
    shell_ = new fakes::FakeShell;
    ts_.platform.shell.reset(shell_);
    // The auto-update switch lives in the shared settings rather than the fixture, so it is reset
    // before and after each test to keep one test's change out of the next.
    app::withSettings([](app::Settings& s) { s.AutoUpdateOff = false; });
  }
  void TearDown() override {
    app::withSettings([](app::Settings& s) { s.AutoUpdateOff = false; });
  }

  // An updater whose server lists this version with notes, as after an update.
  void addUpdater() {
    // The manifest's version equals the running 3.71, while the registry's last-run version is
    // 3.70; with the manifest's notes, this is what WhatsNewStaysUntilSeen expects to surface as
    // "whatsNew".
    const std::string manifest =
        R"({"linux-x86_64":{"version":"3.71","url":"https://site.test/q.zip","sha256":"00","size":1,"notes":"Notes."}})";
    server_.answers["https://u.test/update/latest.json"] = {200, manifest};
    // The signature comes from the same Signer whose public key goes into config below, so the two
    // must stay paired.
    server_.answers["https://u.test/update/latest.sig"] = {200, signer_.signHex(manifest)};
    registry_.setString(os::RegRoot::CurrentUser, shell::kProgramKey, shell::kLastRunVersion,
                        "3.70");
    shell::UpdaterSetup s;
    s.config.server = "https://u.test";
    s.config.site = "https://site.test/";
    s.config.publicKeyHex = signer_.publicHex();
    s.version = "3.71";
    s.systemName = "Linux";
    s.releaseKey = "linux-x86_64";
    s.programName = "quorvane";
    s.exePath = "/nonexistent/quorvane";
    s.http = &server_;
    s.registry = &registry_;
    s.self = &self_;
    s.clock = &clock_;
    // The switch is read afresh on each call, so a test that changes AutoUpdateOff changes what
    // the updater sees.
    s.autoUpdateOn = [] { return !app::getSettings().AutoUpdateOff; };
    // Tasks are only queued; nothing runs until a test calls a job, so each test chooses which
    // background work happens.
    s.startTask = [this](std::string, std::function<void()> job) { jobs_.push_back(job); };
    updater_ = std::make_unique<shell::Updater>(std::move(s));
    // The server only borrows the updater; updater_ owns it.
    ts_.server.updater = updater_.get();
  }
  // Sends an action request whose only field is the action's name.
  api::ActionReply act(const char* name) { return api::action(ts_.server, {{"action", name}}); }

  apitest::TestServer ts_;
  fakes::FakeShell* shell_ = nullptr;
  updtest::Signer signer_;
  updtest::FakeUpdateServer server_;
  fakes::FakeRegistry registry_;
  fakes::FakeSelfUpdate self_;
  fakes::ManualClock clock_;
  std::vector<std::function<void()>> jobs_;
  std::unique_ptr<shell::Updater> updater_;
};

// Without addUpdater the server has no updater. The "update" entry still reports the switch from
// settings, with an empty status and not working. "whatsNew" is null, both actions fail, and the
// shell is never called.
TEST_F(UpdateActionsTest, WithoutAnUpdaterTheSwitchStillShows) {
  EXPECT_EQ(api::state(ts_.server, "boost")["update"],
            (json{{"auto", true}, {"status", ""}, {"working", false}}));
  app::withSettings([](app::Settings& s) { s.AutoUpdateOff = true; });
  EXPECT_EQ(api::state(ts_.server, "boost")["update"]["auto"], false);
  EXPECT_TRUE(api::state(ts_.server, "boost")["whatsNew"].is_null());
  EXPECT_FALSE(act("app.checkUpdate").ok);
  EXPECT_FALSE(act("app.downloadUpdate").ok);
  EXPECT_TRUE(shell_->calls().empty());
}

// Downloading opens the configured site through the shell, which records it as "open" followed by
// the URL.
TEST_F(UpdateActionsTest, DownloadOpensTheProductSite) {
  addUpdater();
  const api::ActionReply r = act("app.downloadUpdate");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(shell_->calls(), std::vector<std::string>{"open https://site.test/"});
}

TEST_F(UpdateActionsTest, WhatsNewStaysUntilSeen) {
  addUpdater();
  updater_->startUpdater();
  // std::function has no equality, so the first queued job is picked out by its address.
  for (auto& job : jobs_) {
    if (&job == &jobs_.front()) job();  // the what's-new task; the periodic one runs for ever
  }
  EXPECT_EQ(api::state(ts_.server, "boost")["whatsNew"],
            (json{{"version", "3.71"}, {"notes", "Notes."}}));
  // Marking the notes seen clears "whatsNew" from the state.
  EXPECT_TRUE(act("app.whatsNewSeen").ok);
  EXPECT_TRUE(api::state(ts_.server, "boost")["whatsNew"].is_null());
}

// A status set directly on the updater appears in the state for the "disk" tab as well as for
// "boost".
TEST_F(UpdateActionsTest, StateCarriesTheUpdatersStatus) {
  addUpdater();
  updater_->setUpdStatus("Checking for updates…");
  EXPECT_EQ(api::state(ts_.server, "disk")["update"],
            (json{{"auto", true}, {"status", "Checking for updates…"}, {"working", false}}));
}

}  // namespace
