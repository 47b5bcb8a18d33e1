#pragma once
// The state document the page polls: the keys every tab needs, and the one section of
// the tab being shown.
#include <string>
#include <string_view>

#include "quorvane_version.h"
#include "util/json.h"

namespace api {

struct Server;

// The program's version as the page shows it.
inline constexpr const char* kVersion = QUORVANE_VERSION;

// Builds the document for the "tab" query text. Keys are sorted (plain json).
util::json state(Server& server, std::string_view tab);

// What the document for the "tab" query text depends on besides the program's state: one of
// a few short texts, whatever the tab; empty when the document must be made anew for every
// request.
std::string stateKey(Server& server, std::string_view tab);

// The platform's nouns for the page's texts ("Windows" or "Linux", "Recycle Bin" or
// "Trash", ...) and its name ("windows", "linux").
util::json platformTerms();

// Whether the program starts with the system ("startWithWindows", also in "restarts").
bool startWithSystemOn(Server& server);

// The section a tab shows: "disk", "vram" or "network" for exactly those words (case
// matters), "boost" for anything else, including an empty tab.
std::string tabSectionOf(std::string_view tab);

// The section whose routines the document carries: the tab in lower case when that is
// "disk", "vram" or "network", otherwise "boost".
std::string routineSectionOf(std::string_view tab);

}  // namespace api
