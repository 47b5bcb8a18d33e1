#pragma once
// Certificates made at run time with the openssl command, and `openssl s_server`
// serving them on a loopback port, for the HTTP client's TLS tests.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "unit/os/linux/linux_test_support.h"

extern char** environ;

namespace httptest {

// Runs a program found on PATH with these arguments, its output thrown away; true
// when it exits with status 0.
inline bool runQuietly(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A certificate authority of our own: ca.pem and its key in the folder.
inline bool makeCa(const std::string& dir, const std::string& name) {
  return runQuietly({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                     "-subj", "/CN=" + name, "-keyout", dir + "/" + name + ".key", "-out",
                     dir + "/" + name + ".pem", "-addext", "basicConstraints=critical,CA:TRUE",
                     "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

// A server certificate for `names` (an X.509 subjectAltName list such as
// "DNS:localhost,IP:127.0.0.1") signed by the authority `ca`: <leaf>.pem, <leaf>.key.
inline bool makeLeaf(const std::string& dir, const std::string& ca, const std::string& leaf,
                     const std::string& names) {
  const std::string base = dir + "/" + leaf;
  linuxtest::writeText(base + ".ext", "subjectAltName=" + names +
                                          "\nbasicConstraints=CA:FALSE\n"
                                          "extendedKeyUsage=serverAuth\n");
  return runQuietly({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + leaf,
                     "-keyout", base + ".key", "-out", base + ".csr"}) &&
         runQuietly({"openssl", "x509", "-req", "-in", base + ".csr", "-CA",
                     dir + "/" + ca + ".pem", "-CAkey", dir + "/" + ca + ".key", "-CAcreateserial",
                     "-days", "2", "-out", base + ".pem", "-extfile", base + ".ext"});
}

// `openssl s_server` answering every GET with its status page, on a port it picks and
// reports; ended when the object goes.
class TlsServer {
 public:
  TlsServer(const std::string& cert, const std::string& key) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:0",
                                     "-cert",   cert,       "-key",    key,
                                     "-www"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Its output stays open while it runs: a closed one would end it at its next line.
    output_ = out[0];
    if (pid_ > 0) port_ = readPort(output_);
  }
  ~TlsServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status;
      ::waitpid(pid_, &status, 0);
    }
    if (output_ >= 0) ::close(output_);
  }
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  // 0 when the server didn't start.
  int port() const { return port_; }

 private:
  // The "ACCEPT 127.0.0.1:PORT" line it prints once listening. The limit only keeps
  // a broken start from hanging the tests.
  static int readPort(int fd) {
    std::string text;
    for (;;) {
      if (size_t at = text.find("ACCEPT 127.0.0.1:"); at != std::string::npos) {
        size_t end = text.find('\n', at);
        if (end != std::string::npos) return std::stoi(text.substr(at + 17, end - at - 17));
      }
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0) return 0;
      char buf[256];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return 0;
      text.append(buf, size_t(n));
    }
  }

  pid_t pid_ = -1;
  int output_ = -1;
  int port_ = 0;
};

}  // namespace httptest
