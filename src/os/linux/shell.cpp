// Linux: xdg-open for documents and addresses; the freedesktop FileManager1 interface to
// show a file selected, else its folder.
#include "os/linux/shell.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <filesystem>

#include "os/linux/child_process.h"
#include "os/linux/factory.h"
#include "os/linux/parse/file_uri.h"
#include "os/linux/parse/settings_page.h"
#include "util/paths.h"
#include "util/tasks.h"

namespace os::lnx {

namespace {

// Long enough for the bus to start a file manager that is not running yet.
constexpr uint64_t kBusTimeoutUsec = 15'000'000;

// Owns one bus connection; the unref flushes queued messages and closes it, so every early return
// in showItems releases the bus.
struct BusRef {
  sd_bus* bus = nullptr;
  ~BusRef() {
    if (bus) sd_bus_flush_close_unref(bus);
  }
};

// Drops its message reference on scope exit; showItems uses one for the call and one for the
// reply.
struct MessageRef {
  sd_bus_message* m = nullptr;
  ~MessageRef() {
    if (m) sd_bus_message_unref(m);
  }
};

// An empty address opens the user's session bus; otherwise a new bus is pointed at the address,
// marked as a bus client and started, and any failing step returns false while BusRef frees the
// half-built bus.
bool openBus(const std::string& address, BusRef& ref) {
  if (address.empty()) return sd_bus_open_user(&ref.bus) >= 0;
  if (sd_bus_new(&ref.bus) < 0) return false;
  return sd_bus_set_address(ref.bus, address.c_str()) >= 0 &&
         sd_bus_set_bus_client(ref.bus, 1) >= 0 && sd_bus_start(ref.bus) >= 0;
}

// Falls back to the path as given when it cannot be made absolute; lexically_normal drops "." and
// "..", so "a/../b" in /home/u gives "/home/u/b".
std::string absolute(const std::string& path) {
  std::error_code ec;
  auto p = std::filesystem::absolute(util::fsPath(path), ec);
  if (ec) return path;
  return util::pathText(p.lexically_normal());
}

}  // namespace

LinuxShell::LinuxShell(ShellOptions options) : options_(std::move(options)) {}

void LinuxShell::open(const std::string& target) {
  // The opener would read a leading "-" as an option of its own.
  if (target.empty() || target[0] == '-') return;
  // The target is the opener's only argument, and the background reap keeps the finished child
  // from lingering as a zombie.
  ChildStart child = startChild(options_.opener, {target});
  if (child.started()) reapInBackground(child.pid);
}

void LinuxShell::reveal(const std::string& path) {
  // The task works on its own copy, so it may outlive this object.
  util::startTask("reveal", [options = options_, path] { LinuxShell(options).revealNow(path); });
}

void LinuxShell::openSettings(const std::string& page) {
  std::string desktop;
  if (options_.currentDesktop) desktop = *options_.currentDesktop;
  else if (const char* env = std::getenv("XDG_CURRENT_DESKTOP")) desktop = env;
  // The first element is the program and the rest are its arguments; an empty command means this
  // desktop has no page for it, so nothing starts.
  std::vector<std::string> command = lnx::settingsPageCommand(page, desktop);
  if (command.empty()) return;
  std::string program = command.front();
  if (!options_.settingsProgramDir.empty()) program = options_.settingsProgramDir + "/" + program;
  ChildStart child = startChild(program, {command.begin() + 1, command.end()});
  if (child.started()) reapInBackground(child.pid);
}

bool LinuxShell::revealNow(const std::string& path) {
  if (path.empty()) return false;
  std::string full = absolute(path);
  if (showItems(full)) return true;
  // For "/home/u/a.txt" the opener gets "/home/u"; a bare relative name has an empty parent, so
  // the path itself is opened, and false is returned even when that opener starts.
  std::string parent = util::pathText(util::fsPath(full).parent_path());
  open(parent.empty() ? full : parent);
  return false;
}

bool LinuxShell::showItems(const std::string& absolutePath) {
  BusRef bus;
  if (!openBus(options_.sessionBus, bus)) return false;
  MessageRef call, reply;
  if (sd_bus_message_new_method_call(bus.bus, &call.m, "org.freedesktop.FileManager1",
                                     "/org/freedesktop/FileManager1",
                                     "org.freedesktop.FileManager1", "ShowItems") < 0)
    return false;
  // ShowItems takes an array of file URIs followed by a startup-notification id, sent here as an
  // empty string.
  const std::string uri = fileUri(absolutePath);
  if (sd_bus_message_open_container(call.m, 'a', "s") < 0 ||
      sd_bus_message_append(call.m, "s", uri.c_str()) < 0 ||
      sd_bus_message_close_container(call.m) < 0 || sd_bus_message_append(call.m, "s", "") < 0)
    return false;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  // Blocks until a reply arrives or the timeout passes; only success matters, so the reply is
  // never read and the error is freed either way.
  int r = sd_bus_call(bus.bus, call.m, kBusTimeoutUsec, &error, &reply.m);
  sd_bus_error_free(&error);
  return r >= 0;
}

std::unique_ptr<Shell> makeShell() { return std::make_unique<LinuxShell>(); }

}  // namespace os::lnx
