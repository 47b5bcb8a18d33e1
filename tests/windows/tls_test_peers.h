#pragma once
// TLS peers for the HTTP client's tests under Wine: certificates made with the openssl
// command of the machine Wine runs on, and `openssl s_server` serving them on a
// loopback port. Wine starts Linux programs like its own, given their Z: path; the
// files live in a folder under /tmp that both sides can name.
#include <windows.h>
#include <wincrypt.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "os/windows/handle.h"
#include "os/windows/late_bound.h"
#include "os/windows/text.h"
#include "support.h"
#include "unit/os/loopback_http_server.h"

namespace wintest {

using os::win::UniqueHandle;

inline const wchar_t* kOpenssl = L"Z:\\usr\\bin\\openssl";

// Starts the openssl command with this argument text; its output goes to `output`
// (a Windows path) when given, else nowhere.
inline UniqueHandle startOpenssl(const std::string& args,
                                 const std::filesystem::path& output = {}) {
  std::wstring cmd = L"openssl " + os::win::u16(args);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  UniqueHandle out(CreateFileW(output.empty() ? L"NUL" : output.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                        CREATE_ALWAYS, 0, nullptr));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out.get();
  si.hStdError = out.get();
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(kOpenssl, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &si, &pi))
    return {};
  CloseHandle(pi.hThread);
  return UniqueHandle(pi.hProcess);
}

// A folder under the Linux /tmp, by its Windows and its Linux name.
class SharedTmpFolder {
 public:
  SharedTmpFolder() {
    unix_ = "/tmp/qv-http-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(GetTickCount64());
    std::filesystem::create_directories(windows(""));
  }
  ~SharedTmpFolder() {
    std::error_code ec;
    std::filesystem::remove_all(windows(""), ec);
  }
  std::string unix(const std::string& name) const { return unix_ + "/" + name; }
  std::filesystem::path windows(const std::string& name) const {
    std::wstring w = L"Z:" + os::win::u16(unix(name));
    for (auto& c : w)
      if (c == L'/') c = L'\\';
    return w;
  }

 private:
  std::string unix_;
};

// Runs the openssl command to its end; true when it made the file `made`.
inline bool openssl(const SharedTmpFolder& dir, const std::string& args, const std::string& made) {
  UniqueHandle p = startOpenssl(args);
  if (!p) return false;
  WaitForSingleObject(p.get(), 60000);
  // Wine doesn't pass on a Linux program's exit code: the file it made is the proof.
  return std::filesystem::exists(dir.windows(made));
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
    const std::filesystem::path log = dir.windows(leaf + "-server.log");
    process_ = startOpenssl("s_server -accept 127.0.0.1:" + std::to_string(port_) + " -cert " +
                                dir.unix(leaf + ".pem") + " -key " + dir.unix(leaf + ".key") +
                                " -www -naccept " + std::to_string(kConnections),
                            log);
    // It prints "ACCEPT" once it listens.
    ready_ = process_ && waitFor([&] {
               std::ifstream in(log);
               std::string text((std::istreambuf_iterator<char>(in)), {});
               return text.find("ACCEPT") != std::string::npos;
             });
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
  UniqueHandle process_;
  bool ready_ = false;
};

// The test authority in the current user's Root store for as long as the object lives.
class TrustedForTheTest {
 public:
  explicit TrustedForTheTest(const std::filesystem::path& pemPath) {
    using OpenStore = HCERTSTORE(WINAPI*)(LPCSTR, DWORD, HCRYPTPROV_LEGACY, DWORD, const void*);
    using ToBinary = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, BYTE*, DWORD*, DWORD*, DWORD*);
    using AddEncoded = BOOL(WINAPI*)(HCERTSTORE, DWORD, const BYTE*, DWORD, DWORD,
                                     PCCERT_CONTEXT*);
    auto openStore = os::win::lateBound<OpenStore>(L"crypt32.dll", "CertOpenStore");
    auto toBinary = os::win::lateBound<ToBinary>(L"crypt32.dll", "CryptStringToBinaryA");
    auto addEncoded =
        os::win::lateBound<AddEncoded>(L"crypt32.dll", "CertAddEncodedCertificateToStore");
    remove_ = os::win::lateBound<decltype(remove_)>(L"crypt32.dll",
                                                   "CertDeleteCertificateFromStore");
    close_ = os::win::lateBound<decltype(close_)>(L"crypt32.dll", "CertCloseStore");
    if (!openStore || !toBinary || !addEncoded || !remove_ || !close_) return;

    std::ifstream in(pemPath);
    std::string pem((std::istreambuf_iterator<char>(in)), {});
    DWORD size = 0;
    if (pem.empty() || !toBinary(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size,
                                 nullptr, nullptr))
      return;
    std::string der(size, '\0');
    if (!toBinary(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER,
                  reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr))
      return;
    store_ = openStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (store_)
      addEncoded(store_, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size,
                 CERT_STORE_ADD_REPLACE_EXISTING, &cert_);
  }
  ~TrustedForTheTest() {
    if (cert_) remove_(cert_);  // also frees the context
    if (store_) close_(store_, 0);
  }
  TrustedForTheTest(const TrustedForTheTest&) = delete;
  TrustedForTheTest& operator=(const TrustedForTheTest&) = delete;

  bool added() const { return cert_ != nullptr; }

 private:
  BOOL(WINAPI* remove_)(PCCERT_CONTEXT) = nullptr;
  BOOL(WINAPI* close_)(HCERTSTORE, DWORD) = nullptr;
  HCERTSTORE store_ = nullptr;
  PCCERT_CONTEXT cert_ = nullptr;
};

}  // namespace wintest
