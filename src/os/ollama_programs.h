#pragma once
// Ollama's own programs: finding them, ending the ones that run and starting the server
// again with a chosen environment. Nothing else is ever ended or started.
#include <string>
#include <vector>

namespace os {

class OllamaPrograms {
 public:
  virtual ~OllamaPrograms() = default;
  // The server's executable ("ollama.exe" in the user's Ollama folder or on PATH;
  // "ollama" on PATH or in /usr/local/bin); empty when not found.
  virtual std::string serverPath() = 0;
  // Ollama's tray application, started instead of the server when present (Windows only);
  // empty when there is none.
  virtual std::string trayAppPath() = 0;
  // Ends this user's Ollama processes and waits for the tools that end them. False when
  // it is known that none of this user's runs (an Ollama answering then belongs to the
  // system or another user, and must be left alone).
  virtual bool stopRunning() = 0;
  // Starts the program with the arguments and exactly this environment ("NAME=value"),
  // without a window and detached from the program; false when it could not be started.
  // `windowed` starts it with normal window settings (a tray application).
  virtual bool start(const std::string& path, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment, bool windowed) = 0;
};

}  // namespace os
