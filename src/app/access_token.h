#pragma once
#include <optional>
#include <string>

namespace app {

// A fresh access token: 16 bytes from the system's secure random source as 32
// lower-case hex digits. None when the source fails (start-up then can't serve safely).
std::optional<std::string> makeAccessToken();

// "http://127.0.0.1:%d/?t=%s": the address the app window opens.
std::string makeAppURL(int port, const std::string& token);

}  // namespace app
