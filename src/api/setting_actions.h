#pragma once
// Changing a setting from the page or the tray: the one entry point for every setting.
#include "api/actions.h"

namespace api {

// Applies one setting by name; answers as the page shows it.
ActionReply setSetting(Server& server, const std::string& name, const util::json& value);

// "setting.set".
util::Registration settingsRegistration(Server& server);

}  // namespace api
