/*
 * Wraps libgcrypt for the updater's two checks: a SHA-256 fed in pieces, whose handle sits behind
 * an untyped pointer, and a one-shot Ed25519 verification built from S-expressions. Both entry
 * points run the shared one-time library set-up first, so either may be the first crypto call in
 * the process.
 */
#include "shell/update_crypto.h"

#include <gcrypt.h>

#include <mutex>

namespace shell {

namespace {

// libgcrypt wants one initialisation before first use; no secure memory is needed for
// public-key checks and hashes.
void initCrypto() {
  // call_once makes threads that arrive during set-up wait until it has finished instead of racing
  // it.
  static std::once_flag once;
  std::call_once(once, [] {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

// Owns one S-expression, so each early return in verifyEd25519 releases whatever was already
// built.
struct Sexp {
  gcry_sexp_t s = nullptr;
  ~Sexp() {
    if (s) gcry_sexp_release(s);
  }
};

}  // namespace

Sha256::Sha256() {
  initCrypto();
  gcry_md_hd_t h = nullptr;
  // If opening fails, ctx_ stays null: add then does nothing and hex returns an empty string.
  if (gcry_md_open(&h, GCRY_MD_SHA256, 0) == 0) ctx_ = h;
}

Sha256::~Sha256() {
  if (ctx_) gcry_md_close(static_cast<gcry_md_hd_t>(ctx_));
}

void Sha256::add(const void* data, size_t n) {
  if (ctx_) gcry_md_write(static_cast<gcry_md_hd_t>(ctx_), data, n);
}

std::string Sha256::hex() {
  if (!ctx_) return {};
  // Reading finalises the digest; each of the 32 bytes becomes two digits, high nibble first.
  const unsigned char* d = gcry_md_read(static_cast<gcry_md_hd_t>(ctx_), GCRY_MD_SHA256);
  if (!d) return {};
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) {
    out += digits[d[i] >> 4];
    out += digits[d[i] & 15];
  }
  return out;
}

bool verifyEd25519(std::string_view message, const std::array<uint8_t, 64>& sig,
                   const std::array<uint8_t, 32>& key) {
  initCrypto();
  Sexp pub, sigval, data;
  if (gcry_sexp_build(&pub.s, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                      32, key.data()) != 0)
    return false;
  // The 64 signature bytes are split as r = bytes 0–31 and s = bytes 32–63.
  if (gcry_sexp_build(&sigval.s, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, sig.data(), 32,
                      sig.data() + 32) != 0)
    return false;
  if (gcry_sexp_build(&data.s, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                      static_cast<int>(message.size()), message.data()) != 0)
    return false;
  return gcry_pk_verify(sigval.s, data.s, pub.s) == 0;
}

}  // namespace shell
