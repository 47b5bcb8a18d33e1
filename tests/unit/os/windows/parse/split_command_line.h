#pragma once
// Splitting a Windows command line into arguments as a program's C runtime does.
#include <string>
#include <vector>

namespace wintest {

// How the C runtime (and CommandLineToArgvW for every argument after the first) splits
// a command line: blanks and tabs separate arguments outside quotes; 2n backslashes
// before a quote give n backslashes and the quote toggles quoting; 2n+1 give n and a
// literal quote; backslashes elsewhere are literal; "" inside quotes is a literal quote.
inline std::vector<std::string> splitLikeTheRuntime(const std::string& s) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = s.size();
  for (;;) {
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || (s[i] != ' ' && s[i] != '\t'))) {
      if (s[i] == '\\') {
        size_t k = 0;
        while (i < n && s[i] == '\\') ++k, ++i;
        if (i < n && s[i] == '"') {
          arg.append(k / 2, '\\');
          if (k % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(k, '\\');
        }
      } else if (s[i] == '"') {
        if (quoted && i + 1 < n && s[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += s[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

}  // namespace wintest
