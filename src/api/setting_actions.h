#pragma once
// Changing a setting from the page or the tray: the one entry point for every setting.
#include "api/actions.h"

namespace api {

// The answer to a change that holds in the running program but could not be saved yet: it
// stays pending and the next save writes it.
inline constexpr const char* kNotSavedText =
    "Changed, but it couldn't be saved yet – it's tried again shortly";

// Applies one setting by name; answers as the page shows it.
ActionReply setSetting(Server& server, const std::string& name, const util::json& value);

// "setting.set".
util::Registration settingsRegistration(Server& server);

}  // namespace api
