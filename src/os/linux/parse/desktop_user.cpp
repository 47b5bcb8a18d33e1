/*
 * Chooses the user whose desktop applies: the sudo uid text first, then the pkexec one, then the
 * seat's active uid. Each is taken only if it parses and is ordinary.
 */
#include "os/linux/parse/desktop_user.h"

#include <charconv>

#include "os/linux/parse/pid_files.h"

namespace os::lnx {

namespace {

std::optional<uint32_t> uidText(std::string_view text) {
  uint32_t uid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), uid);
  // The whole text must be digits that fit in 32 bits; "1000x", "" and a too-large number give
  // none.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return uid;
}

// A uid is ordinary when sessionOfUid gives a nonzero result for it.
bool ordinary(std::optional<uint32_t> uid) { return uid && sessionOfUid(*uid) != 0; }

}  // namespace

std::optional<uint32_t> parseSeatActiveUid(std::string_view seatFile) {
  constexpr std::string_view key = "ACTIVE_UID=";
  size_t pos = 0;
  while (pos < seatFile.size()) {
    size_t end = seatFile.find('\n', pos);
    if (end == std::string_view::npos) end = seatFile.size();
    std::string_view line = seatFile.substr(pos, end - pos);
    pos = end + 1;
    if (line.substr(0, key.size()) != key) continue;
    auto uid = uidText(line.substr(key.size()));
    // The first ACTIVE_UID line decides; one that fails gives none without looking at later lines.
    return ordinary(uid) ? uid : std::nullopt;
  }
  return std::nullopt;
}

std::optional<uint32_t> desktopUid(std::string_view sudoUid, std::string_view pkexecUid,
                                   std::optional<uint32_t> seatUid) {
  for (std::string_view text : {sudoUid, pkexecUid})
    if (auto uid = uidText(text); ordinary(uid)) return uid;
  if (ordinary(seatUid)) return seatUid;
  return std::nullopt;
}

}  // namespace os::lnx
