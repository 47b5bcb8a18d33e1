/*
 * Checks that the PowerShell script which makes a shortcut keeps every path inside a single-quoted
 * string. It pulls the script's literals out with a small copy of PowerShell's quoting rules and
 * compares them with the five expected values. literals relies on isQuote, which accepts the ASCII
 * apostrophe and the other single-quote characters PowerShell also honours. The file also checks
 * psQuote directly, the fixed argument list for launching PowerShell, and driveRootOfPath.
 */
#include "os/windows/parse/shortcut_script.h"

#include <gtest/gtest.h>

#include "os/windows/parse/drive_root.h"

namespace os::win {
namespace {

// Reports whether position i starts a single-quote character and sets len to its length in bytes:
// 1 for the apostrophe, or 3 for the sequences E2 80 98 through E2 80 9B. The caller must keep i
// below s.size().
bool isQuote(std::string_view s, size_t i, size_t& len) {
  if (s[i] == '\'') {
    len = 1;
    return true;
  }
  // The check i + 2 < s.size() makes sure both following bytes exist before they are read.
  if (i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xE2 &&
      static_cast<unsigned char>(s[i + 1]) == 0x80) {
    unsigned char t = static_cast<unsigned char>(s[i + 2]);
    if (t >= 0x98 && t <= 0x9B) {
      len = 3;
      return true;
    }
  }
  return false;
}

// The single-quoted literals of a script as PowerShell reads them: any of its single
// quote characters opens and closes one, and two in a row inside stand for one.
std::vector<std::string> literals(std::string_view s) {
  std::vector<std::string> out;
  size_t len = 0;
  for (size_t i = 0; i < s.size();) {
    if (!isQuote(s, i, len)) {
      ++i;
      continue;
    }
    i += len;
    std::string lit;
    for (;;) {
      // A literal still open at the end of the script turns the whole result into one
      // "<unterminated>" entry, so the comparison fails visibly.
      if (i >= s.size()) return {"<unterminated>"};
      size_t l1 = 0, l2 = 0;
      if (isQuote(s, i, l1)) {
        // Two quote characters in a row, of any kind and even mixed, stand for one quote, and the
        // first one's bytes are kept. A single quote character closes the literal.
        if (i + l1 < s.size() && isQuote(s, i + l1, l2)) {
          lit.append(s.substr(i, l1));
          i += l1 + l2;
          continue;
        }
        i += l1;
        break;
      }
      lit.push_back(s[i++]);
    }
    out.push_back(lit);
  }
  return out;
}

// Each folder tries to escape its string with an apostrophe, typographic quotes, doubled quotes, a
// subexpression or semicolons. The script must still hold exactly these five literals in order,
// with the exe and folder unchanged, so no part of a path was read as code.
TEST(ShortcutScript, NoPathCanLeaveItsString) {
  for (std::string folder : {"C:\\Users\\Me\\AppData\\Local\\Programs\\Quorvane+",
                             "C:\\Users\\O'Brien\\Apps", "C:\\x'; Remove-Item C:\\ -Recurse; '",
                             "C:\\$(Start-Process calc)\\a;b", "C:\\\xE2\x80\x99quoted\xE2\x80\x98 \"dq\"",
                             "C:\\''\\'''"}) {
    const std::string exe = folder + "\\Quorvane+.exe";
    const std::string script = shortcutScript(exe, folder);
    EXPECT_EQ(literals(script),
              (std::vector<std::string>{"Programs", "Desktop", "Quorvane+.lnk", exe, folder}))
        << script;
  }
  // psQuote wraps the text in apostrophes and doubles each apostrophe inside. $( ) and ; need no
  // escaping inside single quotes, and empty text becomes two apostrophes.
  EXPECT_EQ(psQuote("a'b"), "'a''b'");
  EXPECT_EQ(psQuote("$(x);y"), "'$(x);y'");
  EXPECT_EQ(psQuote(""), "''");
}

TEST(ShortcutScript, PowerShellRunsQuietlyWithTheScriptLast) {
  EXPECT_EQ(powerShellArgs("S"), (std::vector<std::string>{"-NoProfile", "-NonInteractive",
                                                          "-WindowStyle", "Hidden", "-Command", "S"}));
}

// Only a single ASCII letter plus a colon, followed by nothing or by a slash of either kind, gives
// a root: the upper-case letter and a backslash. UNC paths, device paths, a digit, two letters and
// drive-relative "C:x" give empty text.
TEST(DriveRoot, TheLetterOfAPath) {
  struct Case {
    const char* path;
    const char* root;
  } cases[] = {{"e:\\Quorvane+\\Quorvane+.exe", "E:\\"}, {"C:", "C:\\"},         {"Z:/tmp/x", "Z:\\"},
               {"\\\\server\\share\\q.exe", ""},           {"\\\\?\\C:\\q.exe", ""}, {"1:\\x", ""},
               {"CC:\\x", ""},                              {"C:x", ""},            {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(driveRootOfPath(c.path), c.root) << c.path;
}

}  // namespace
}  // namespace os::win
