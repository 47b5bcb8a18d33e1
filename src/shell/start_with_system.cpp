/*
 * These functions read, write and remove the start entry; a null entry means the system has no
 * place for one.
 */
#include "shell/start_with_system.h"

#include "util/strings.h"

namespace shell {

bool startWithSystemOn(os::StartEntry* entry) {
  if (entry == nullptr) return false;
  auto command = entry->command();
  return command && !command->empty();
}

bool setStartWithWindows(os::StartEntry* entry, const std::string& exePath, bool on) {
  // Without a place for an entry nothing starts with the system: off holds already.
  if (entry == nullptr) return !on;
  if (!on) return entry->remove();
  if (exePath.empty()) return false;
  return entry->write(exePath);
}

bool fixStartWithWindows(os::StartEntry* entry, const std::string& exePath, bool onStick,
                         bool ignoreCase) {
  if (entry == nullptr || onStick || exePath.empty()) return false;
  auto command = entry->command();
  if (!command || command->empty()) return false;
  const std::string text = ignoreCase ? util::lower(*command) : *command;
  const std::string exe = ignoreCase ? util::lower(exePath) : exePath;
  // This is a substring test, so a command that quotes the path or adds arguments, such as
  // "\"C:\Q\q.exe\" --min", still counts as naming C:\Q\q.exe and is left alone.
  if (text.find(exe) != std::string::npos) return false;
  return entry->write(exePath);
}

}  // namespace shell
