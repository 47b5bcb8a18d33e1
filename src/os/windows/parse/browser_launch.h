#pragma once
// Starting the browser that shows the program's windows: where Microsoft Edge is
// installed, the command line it is given, and which addresses are handed to the
// shell's default browser.
#include <string>
#include <string_view>
#include <vector>

namespace os::win {

// The places msedge.exe is looked for, in order: under the folders named by
// "ProgramFiles(x86)", "ProgramFiles" and "LOCALAPPDATA" (given here; an empty or
// relative one is skipped), each joined with Microsoft\Edge\Application\msedge.exe.
std::vector<std::string> edgeCandidates(std::string_view programFilesX86, std::string_view programFiles,
                                        std::string_view localAppData);

// The browser's command line: the program and then each argument, quoted so that the
// browser reads back exactly these strings.
std::string browserCommandLine(const std::string& exe, const std::vector<std::string>& args);

// True for an "http://" or "https://" address (any case) without blanks, quotes or
// control characters: only such a text is handed to the shell, which would otherwise
// run a program or open a file named by it.
bool isWebAddress(std::string_view url);

}  // namespace os::win
