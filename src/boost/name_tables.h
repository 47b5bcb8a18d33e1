#pragma once
// Process-wide tables of process names, keyed by lower-case executable name:
// which names are grouped under another, which processes are never touched, and the
// background helpers that may be calmed while boosting (with the name users know).
#include <map>
#include <set>
#include <string>

namespace boosting {

struct NameTables {
  std::map<std::string, std::string> processAliases;
  std::set<std::string> protectedProcesses;
  std::map<std::string, std::string> helperNames;
};

// The tables of this build's system.
const NameTables& nameTables();

// Both systems' tables, so each can be checked on any machine.
const NameTables& windowsNameTables();
const NameTables& linuxNameTables();

// The name a process is grouped and known under: its lower-case name after the aliases.
std::string knownName(const NameTables& t, const std::string& exeName);

}  // namespace boosting
