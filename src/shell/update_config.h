#pragma once
// Where updates come from and how they are checked. The release program's values are
// constants in update_release.cpp; the test program reads its own from the environment.
#include <string>

#include "util/clock.h"

namespace shell {

struct UpdaterConfig {
  std::string server;  // "https://host[:port]": the manifest is server + "/update/latest.json"
  std::string site;    // the product site's https address, ending in "/"
  std::string publicKeyHex;  // the Ed25519 verification key, 64 hexadecimal digits
  std::string caFile;        // test programs only: trust this CA file instead of the system's
  util::Millis fetchTimeout{20000};
  util::Millis downloadTimeout{5 * 60 * 1000};
  util::Millis firstDelay{60 * 1000};
};

// This program's configuration, defined by the file the program is linked with.
UpdaterConfig updaterConfig();

// The configuration main hands to start-up; none in programs that have no updater.
void chooseUpdaterConfig(const UpdaterConfig& config);
const UpdaterConfig* chosenUpdaterConfig();

}  // namespace shell
