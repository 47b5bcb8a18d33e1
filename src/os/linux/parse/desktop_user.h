#pragma once
// Whose applications count when the program runs as root: the user who started it
// through sudo or pkexec, else the user of the active seat's session (logind's seat file,
// "ACTIVE_UID=1000"). Only ordinary accounts count (uid 1000 and above, not nobody).
#include <cstdint>
#include <optional>
#include <string_view>

namespace os::lnx {

// The active user from /run/systemd/seats/seat0; none when absent or not a user.
std::optional<uint32_t> parseSeatActiveUid(std::string_view seatFile);

// The first of SUDO_UID, PKEXEC_UID (texts as the environment holds them, empty when
// unset) and the seat's user that names an ordinary account.
std::optional<uint32_t> desktopUid(std::string_view sudoUid, std::string_view pkexecUid,
                                   std::optional<uint32_t> seatUid);

}  // namespace os::lnx
