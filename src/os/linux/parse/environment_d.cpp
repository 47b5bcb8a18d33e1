/*
 * Parses systemd environment.d files. eachLine splits the text, and assignment picks out each
 * assignment. applyEnvironmentD expands each value against the environment built so far, while
 * environmentDEntries keeps values raw so renderEnvironmentD can write the file back.
 * environmentDOrder gives the order in which files are applied, so a later file sees and overrides
 * an earlier one.
 */
#include "os/linux/parse/environment_d.h"

#include <algorithm>
#include <cctype>

namespace os::lnx {

namespace {

// Letters, digits and "_", not starting with a digit: "_X1" is valid, "1X" and "A-B" are not.
bool validName(std::string_view n) {
  if (n.empty() || (n[0] >= '0' && n[0] <= '9')) return false;
  for (char c : n)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

// Strips spaces, tabs and carriage returns at both ends; an all-blank string becomes empty.
std::string_view trim(std::string_view s) {
  const char* ws = " \t\r";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Splits a line into name and raw value; false for comments, blanks and malformed lines.
bool assignment(std::string_view line, std::string& name, std::string& value) {
  line = trim(line);
  // Lines starting with "#" or ";" are comments.
  if (line.empty() || line[0] == '#' || line[0] == ';') return false;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view n = trim(line.substr(0, eq));
  if (!validName(n)) return false;
  name = std::string(n);
  value = std::string(trim(line.substr(eq + 1)));
  // A value in matching quotes is taken without them.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return true;
}

// An unset name reads as empty, so "$UNSET" expands to nothing.
std::string lookup(const EnvMap& env, const std::string& name) {
  auto it = env.find(name);
  return it == env.end() ? std::string() : it->second;
}

// A backslash copies the next character literally, a "$" with no name after it stays, and "${"
// without a closing brace copies the rest unchanged. "${A:-w}" gives w when A is empty or unset;
// "${A:+w}" gives w only when A is non-empty; w is itself expanded. With A="/usr", "${A}/bin"
// gives "/usr/bin" and "${B:-$A}" gives "/usr".
std::string expand(std::string_view v, const EnvMap& env) {
  std::string out;
  for (size_t i = 0; i < v.size();) {
    char c = v[i];
    if (c == '\\' && i + 1 < v.size()) {
      out += v[i + 1];
      i += 2;
      continue;
    }
    if (c != '$' || i + 1 >= v.size()) {
      out += c;
      ++i;
      continue;
    }
    if (v[i + 1] == '{') {
      size_t close = v.find('}', i + 2);
      if (close == std::string_view::npos) {
        out += v.substr(i);
        break;
      }
      std::string_view inner = v.substr(i + 2, close - i - 2);
      size_t op = inner.find(':');
      std::string name(inner.substr(0, op));
      std::string value = lookup(env, name);
      if (op != std::string_view::npos && op + 1 < inner.size()) {
        std::string_view word = inner.substr(op + 2);
        if (inner[op + 1] == '-' && value.empty()) value = expand(word, env);
        else if (inner[op + 1] == '+') value = value.empty() ? std::string() : expand(word, env);
      }
      out += value;
      i = close + 1;
      continue;
    }
    // Name characters are letters, digits and "_": "$HOME/x" looks up HOME, while "$-" stays as
    // "$-".
    size_t j = i + 1;
    while (j < v.size() && (std::isalnum(static_cast<unsigned char>(v[j])) || v[j] == '_')) ++j;
    if (j == i + 1) {
      out += c;
      ++i;
      continue;
    }
    out += lookup(env, std::string(v.substr(i + 1, j - i - 1)));
    i = j;
  }
  return out;
}

template <class F>
void eachLine(std::string_view text, F f) {
  size_t start = 0;
  // Calls f for every segment between newlines, including an empty last one: "a\nb\n" gives "a",
  // "b" and "".
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    f(text.substr(start, end - start));
    if (end == text.size()) break;
    start = end + 1;
  }
}

}  // namespace

std::vector<std::string> environmentDOrder(std::vector<std::string> fileNames) {
  std::vector<std::string> out;
  // A name must be longer than the suffix and not start with a dot, so ".conf" and ".hidden.conf"
  // are dropped; the sort is in byte order, putting "10-a.conf" before "9-b.conf".
  for (auto& n : fileNames)
    if (n.size() > 5 && n.compare(n.size() - 5, 5, ".conf") == 0 && n[0] != '.')
      out.push_back(std::move(n));
  std::sort(out.begin(), out.end());
  return out;
}

void applyEnvironmentD(std::string_view text, EnvMap& env) {
  eachLine(text, [&](std::string_view line) {
    std::string name, value;
    // The value is expanded before it is stored, so "PATH=$PATH:/opt" reads the previous PATH.
    if (assignment(line, name, value)) env[name] = expand(value, env);
  });
}

std::vector<std::pair<std::string, std::string>> environmentDEntries(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  eachLine(text, [&](std::string_view line) {
    std::string name, value;
    if (!assignment(line, name, value)) return;
    // A repeated name keeps its first position and takes the later value.
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == name; });
    if (it != out.end()) it->second = value;
    else out.emplace_back(std::move(name), std::move(value));
  });
  return out;
}

bool plainEnvironmentValue(std::string_view value) {
  // The view has an explicit length of 7 so that the NUL byte is among the characters searched;
  // the trim check rejects leading or trailing blanks, which reading the file back would strip.
  return value.find_first_of(std::string_view("\n\r\0$\\\"'", 7)) == std::string_view::npos &&
         trim(value).size() == value.size();
}

std::string renderEnvironmentD(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out = "# Ollama's speed settings, written by Quorvane+.\n";
  for (const auto& [name, value] : entries) out += name + "=" + value + "\n";
  return out;
}

}  // namespace os::lnx
