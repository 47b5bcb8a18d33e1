/*
 * Parses the /proc/PID stat, statm, io and status texts and the exe link target into small structs
 * for one pass over the processes. Each parser reads only the fields it needs. Each writes its
 * output only after the text has passed every check, so a false result leaves out unchanged.
 */
#include "os/linux/parse/pid_files.h"

#include "os/linux/parse/text_scan.h"

namespace os::lnx {

bool parsePidStat(std::string_view s, PidStat& out) {
  uint64_t pid = 0;
  std::string_view head = s;
  // The pid is read from a copy, so s still holds the whole line for the name search.
  if (!takeU64(head, pid) || pid > UINT32_MAX) return false;
  size_t open = s.find('(');
  // The first '(' and the last ')' bound the name: "1 (a) b) S" gives comm "a) b".
  size_t close = s.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return false;
  std::string_view rest = s.substr(close + 1);
  skipSpaces(rest);
  if (rest.empty()) return false;
  char state = rest[0];
  rest.remove_prefix(1);
  // Fields 4..24: ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt
  // utime stime cutime cstime priority nice num_threads itrealvalue starttime vsize rss
  int64_t f[21];
  for (int i = 0; i < 21; ++i)
    if (!takeI64(rest, f[i])) return false;
  // Fields stored as unsigned must not be negative: ppid, both fault counts, both times, threads,
  // start and rss.
  if (f[0] < 0 || f[6] < 0 || f[8] < 0 || f[10] < 0 || f[11] < 0 || f[16] < 0 || f[18] < 0 ||
      f[20] < 0)
    return false;
  out.pid = uint32_t(pid);
  out.comm = s.substr(open + 1, close - open - 1);
  out.state = state;
  out.ppid = uint32_t(f[0]);
  out.flags = uint32_t(f[5]);
  out.faults = uint64_t(f[6]) + uint64_t(f[8]);
  out.utimeTicks = uint64_t(f[10]);
  out.stimeTicks = uint64_t(f[11]);
  out.threads = uint32_t(f[16]);
  out.startTicks = uint64_t(f[18]);
  out.rssPages = uint64_t(f[20]);
  return true;
}

bool parsePidStatm(std::string_view s, PidStatm& out) {
  // size resident shared text lib data dt
  uint64_t f[6];
  for (int i = 0; i < 6; ++i)
    if (!takeU64(s, f[i])) return false;
  out.sizePages = f[0];
  out.residentPages = f[1];
  // Shared is capped at resident: resident 100 and shared 120 give 100.
  out.sharedPages = f[2] > f[1] ? f[1] : f[2];
  out.dataPages = f[5];
  return true;
}

bool parsePidIo(std::string_view s, PidIo& out) {
  bool any = false;
  std::string_view line;
  PidIo io;
  while (takeLine(s, line)) {
    std::string_view key, value;
    uint64_t v = 0;
    // Lines without a key and a number are skipped; keys other than these two are ignored.
    if (!splitKeyValue(line, key, value) || !takeU64(value, v)) continue;
    if (key == "rchar") {
      io.rchar = v;
      any = true;
    } else if (key == "wchar") {
      io.wchar = v;
      any = true;
    }
  }
  if (any) out = io;
  return any;
}

std::optional<uint32_t> parseStatusUid(std::string_view s) {
  std::string_view line;
  while (takeLine(s, line)) {
    if (line.substr(0, 4) != "Uid:") continue;
    line.remove_prefix(4);
    uint64_t uid = 0;
    // Only the first number, the real uid, is read; a bad value ends the search with nullopt.
    if (!takeU64(line, uid) || uid > UINT32_MAX) return std::nullopt;
    return uint32_t(uid);
  }
  return std::nullopt;
}

uint32_t sessionOfUid(uint32_t uid) {
  // e.g. 999 gives 0, 1000 gives 1000, 65534 gives 0.
  if (uid < 1000 || uid == 65534) return 0;
  return uid;
}

std::string_view exePathFromLink(std::string_view link) {
  constexpr std::string_view kDeleted = " (deleted)";
  // Because of the strict '>', a target that is only " (deleted)" is kept as it is.
  if (link.size() > kDeleted.size() && link.substr(link.size() - kDeleted.size()) == kDeleted)
    link.remove_suffix(kDeleted.size());
  return link;
}

std::string_view baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace os::lnx
