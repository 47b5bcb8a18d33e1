/*
 * Builds the PowerShell text that creates the shortcuts, with exe and folder both quoted through
 * psQuote, and the argument list it runs with. powerShellArgs passes the whole script as the
 * single value after -Command.
 */
#include "os/windows/parse/shortcut_script.h"

namespace os::win {

std::string psQuote(std::string_view text) {
  // The typographic single quotes in UTF-8: U+2018 to U+201B share the lead bytes E2 80.
  std::string out = "'";
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\'') {
      out += "''";
      continue;
    }
    // The check i + 2 < size ensures both following bytes exist. E2 80 followed by a byte from
    // 0x98 to 0x9B is U+2018 to U+201B, so all three bytes are copied twice, as a doubled quote.
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
      unsigned char t = static_cast<unsigned char>(text[i + 2]);
      if (t >= 0x98 && t <= 0x9B) {
        std::string_view q = text.substr(i, 3);
        out.append(q).append(q);
        i += 2;
        continue;
      }
    }
    out.push_back(char(c));
  }
  out.push_back('\'');
  return out;
}

std::string shortcutScript(std::string_view exe, std::string_view folder) {
  return "$s = New-Object -ComObject WScript.Shell; "
         "foreach ($f in @([Environment]::GetFolderPath('Programs'), "
         "[Environment]::GetFolderPath('Desktop'))) { "
         "$l = $s.CreateShortcut([IO.Path]::Combine($f, 'Quorvane+.lnk')); "
         "$l.TargetPath = " + psQuote(exe) + "; "
         "$l.WorkingDirectory = " + psQuote(folder) + "; "
         "$l.Save() }";
}

std::vector<std::string> powerShellArgs(const std::string& script) {
  return {"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", script};
}

}  // namespace os::win
