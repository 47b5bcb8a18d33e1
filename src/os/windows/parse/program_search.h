#pragma once
// Where a program named without a folder is looked for, in order. Only the folders of
// PATH that are absolute count (never the current folder, where anyone who can drop a
// file could plant "netsh.exe"), and only .com and .exe files: a batch file would run
// through cmd.exe, whose own parsing makes safe quoting of arguments impossible.
#include <string>
#include <string_view>
#include <vector>

namespace os::win {

// True when the name ends in .bat or .cmd (any case).
bool isBatchFile(std::string_view name);

// True when the name says where it is: it holds a backslash, a slash or a drive colon.
bool hasFolder(std::string_view name);

// Full paths to try for a bare name, given the PATH value: for each absolute folder,
// the name itself when it already ends in .com or .exe, else the name with .com and
// with .exe. Quoted folders are unquoted; empty and relative ones are skipped.
std::vector<std::string> programCandidates(std::string_view name, std::string_view pathValue);

}  // namespace os::win
