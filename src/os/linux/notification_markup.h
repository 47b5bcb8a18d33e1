#pragma once
// Notification services that read markup in a notice's body would take an app named
// "R&D <beta>" for broken markup and show nothing or garble it; such text is escaped.
#include <string>
#include <string_view>

namespace os::lnx {

// text with &, < and > written as entities.
std::string escapeMarkup(std::string_view text);

}  // namespace os::lnx
