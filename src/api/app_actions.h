#pragma once
// Actions about the program itself and the applications it shows: quitting, restarting
// with administrator rights, closing an application, and opening the system's settings.
#include <set>
#include <string>

#include "api/actions.h"

namespace api {

// The settings pages the page may ask for; anything else opens nothing.
const std::set<std::string>& allowedSettingsPages();

inline constexpr const char* kElevationRefused = "Windows didn't allow it (the prompt was cancelled).";
inline constexpr const char* kNoElevatedRestart =
    "Restarting as administrator isn't available on Linux – run Quorvane+ with the rights it "
    "needs instead.";

inline constexpr const char* kNoUpdater = "This copy of Quorvane+ doesn't update itself.";

// "app.restartAdmin" on a system that can (supported) or cannot restart the program elevated.
ActionReply restartElevated(Server& server, bool supported);

// "app.quit", "app.close", "app.restartAdmin", "app.openSettings" and the app windows'
// "app.bigWindow", "app.toggleWidget" and "app.widgetClose"; the updates'
// "app.checkUpdate", "app.downloadUpdate" and "app.whatsNewSeen"; with an installer,
// "app.installPC" and "app.putOnStick".
util::Registration appRegistration(Server& server);

}  // namespace api
