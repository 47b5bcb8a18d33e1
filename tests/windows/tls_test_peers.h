#pragma once
// TLS peers for the HTTP client's tests under Wine: certificates made with the openssl
// command of the machine Wine runs on, and `openssl s_server` serving them on a
// loopback port. Wine starts Linux programs like its own, given their Z: path; the
// files live in a folder under /tmp that both sides can name.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "os/windows/handle.h"
#include "os/windows/text.h"
#include "support.h"
#include "unit/os/loopback_http_server.h"

namespace wintest {

using os::win::UniqueHandle;

inline const wchar_t* kOpenssl = L"Z:\\usr\\bin\\openssl";

// Starts the openssl command with this argument text. Wine gives no hold on a Linux
// program (no process handle to wait on, no exit code): callers watch its effects.
inline bool startOpenssl(const std::string& args) {
  std::wstring cmd = L"openssl " + os::win::u16(args);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(kOpenssl, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &si, &pi))
    return false;
  UniqueHandle process(pi.hProcess), thread(pi.hThread);
  return true;
}

// A folder under the Linux /tmp, by its Windows and its Linux name.
class SharedTmpFolder {
 public:
  SharedTmpFolder() {
    unix_ = "/tmp/qv-http-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(GetTickCount64());
    created_ = CreateDirectoryW(windowsName(unix_).c_str(), nullptr) != FALSE;
  }
  ~SharedTmpFolder() {
    std::error_code ec;
    if (created_) std::filesystem::remove_all(windowsName(unix_), ec);
  }
  bool created() const { return created_; }
  std::string unix(const std::string& name) const { return unix_ + "/" + name; }
  std::filesystem::path windows(const std::string& name) const {
    return windowsName(unix(name));
  }

 private:
  // Wine's drive Z: is the Linux root.
  static std::wstring windowsName(const std::string& unixPath) {
    std::wstring w = L"Z:" + os::win::u16(unixPath);
    for (auto& c : w)
      if (c == L'/') c = L'\\';
    return w;
  }

  std::string unix_;
  bool created_ = false;
};

// Runs the openssl command; true once it has written the whole PEM file `made`.
inline bool openssl(const SharedTmpFolder& dir, const std::string& args, const std::string& made) {
  if (!startOpenssl(args)) return false;
  return waitFor([&] {
    std::ifstream in(dir.windows(made));
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.find("-----END ") != std::string::npos && text.size() > 5 &&
           text.compare(text.size() - 6, 6, "-----\n") == 0;
  }, std::chrono::seconds(60));
}

inline bool makeCa(const SharedTmpFolder& dir, const std::string& name) {
  return openssl(dir,
                 "req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + name + " -keyout " +
                     dir.unix(name + ".key") + " -out " + dir.unix(name + ".pem") +
                     " -addext basicConstraints=critical,CA:TRUE"
                     " -addext keyUsage=critical,keyCertSign,cRLSign",
                 name + ".pem");
}

inline bool makeLeaf(const SharedTmpFolder& dir, const std::string& ca, const std::string& leaf,
                     const std::string& names) {
  std::ofstream(dir.windows(leaf + ".ext"))
      << "subjectAltName=" << names
      << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  return openssl(dir,
                 "req -newkey rsa:2048 -nodes -subj /CN=" + leaf + " -keyout " +
                     dir.unix(leaf + ".key") + " -out " + dir.unix(leaf + ".csr"),
                 leaf + ".csr") &&
         openssl(dir,
                 "x509 -req -in " + dir.unix(leaf + ".csr") + " -CA " + dir.unix(ca + ".pem") +
                     " -CAkey " + dir.unix(ca + ".key") + " -CAcreateserial -days 2 -out " +
                     dir.unix(leaf + ".pem") + " -extfile " + dir.unix(leaf + ".ext"),
                 leaf + ".pem");
}

// `openssl s_server` answering GET requests with its status page. It can't be ended
// from here (Wine has no hold on a Linux process), so it serves a fixed number of
// connections and the destructor uses up the rest.
class TlsServer {
 public:
  static constexpr int kConnections = 10;

  TlsServer(const SharedTmpFolder& dir, const std::string& leaf) {
    port_ = httptest::closedLoopbackPort();
    // TLS 1.2: what every WinHTTP speaks, whatever Wine's version.
    const bool started =
        startOpenssl("s_server -accept 127.0.0.1:" + std::to_string(port_) + " -cert " +
                     dir.unix(leaf + ".pem") + " -key " + dir.unix(leaf + ".key") +
                     " -www -tls1_2 -naccept " + std::to_string(kConnections));
    // Its output doesn't reach us, so a connection tells when it listens (and uses up
    // one of its turns).
    ready_ = started && waitFor([&] { return connectOnce(); });
  }
  ~TlsServer() {
    for (int i = 0; i < kConnections && connectOnce(); ++i) {
    }
  }
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  bool ready() const { return ready_; }
  int port() const { return port_; }

 private:
  bool connectOnce() const {
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(u_short(port_));
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    closesocket(s);
    return ok;
  }

  int port_ = 0;
  bool ready_ = false;
};

}  // namespace wintest
