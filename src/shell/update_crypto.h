#pragma once
// SHA-256 and Ed25519 for updates, from libgcrypt on both builds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

// SHA-256 over bytes that arrive in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void add(const void* data, size_t n);
  // The digest as 64 lower-case hexadecimal digits; ends the hash.
  std::string hex();

 private:
  void* ctx_ = nullptr;  // gcry_md_hd_t
};

// Whether sig is key's Ed25519 signature of message.
bool verifyEd25519(std::string_view message, const std::array<uint8_t, 64>& sig,
                   const std::array<uint8_t, 32>& key);

}  // namespace shell
