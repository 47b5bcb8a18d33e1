/*
 * Builds the XDG base folders from an environment lookup, normalising each value with
 * absoluteFolder. Home is settled first because the config and data defaults are built from it.
 */
#include "os/linux/parse/xdg_dirs.h"

namespace os::lnx {
namespace {

// The folder without trailing slashes; empty when it is not absolute.
std::string absoluteFolder(std::string_view path) {
  if (path.empty() || path[0] != '/') return {};
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

std::string variable(const EnvLookup& env, const char* name) {
  const char* v = env(name);
  return absoluteFolder(v ? std::string_view(v) : std::string_view());
}

// base + "/" + leaf; empty when base is.
std::string under(const std::string& base, const char* leaf) {
  if (base.empty()) return {};
  // Avoids a double slash when home is the root: "/" gives "/.config".
  return base == "/" ? "/" + std::string(leaf) : base + "/" + leaf;
}

}  // namespace

std::vector<std::string> absoluteFolders(std::string_view list) {
  std::vector<std::string> out;
  while (true) {
    size_t colon = list.find(':');
    std::string folder = absoluteFolder(list.substr(0, colon));
    if (!folder.empty()) out.push_back(std::move(folder));
    // "a::/b" keeps only "/b"; an empty list gives one empty piece, which is dropped.
    if (colon == std::string_view::npos) return out;
    list.remove_prefix(colon + 1);
  }
}

XdgDirs xdgDirsOf(const EnvLookup& env, std::string_view accountHome) {
  XdgDirs d;
  d.home = variable(env, "HOME");
  if (d.home.empty()) d.home = absoluteFolder(accountHome);
  d.configHome = variable(env, "XDG_CONFIG_HOME");
  if (d.configHome.empty()) d.configHome = under(d.home, ".config");
  d.dataHome = variable(env, "XDG_DATA_HOME");
  if (d.dataHome.empty()) d.dataHome = under(d.home, ".local/share");
  const char* dataDirs = env("XDG_DATA_DIRS");
  // An empty XDG_DATA_DIRS counts as unset, but a value holding only relative folders gives an
  // empty list, not the defaults.
  d.dataDirs = absoluteFolders(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
  d.runtimeDir = variable(env, "XDG_RUNTIME_DIR");
  return d;
}

}  // namespace os::lnx
