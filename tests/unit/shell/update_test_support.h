#pragma once
// What the update tests build for themselves: Ed25519 key pairs and signatures (made
// with libgcrypt, as a release would be signed), and ZIP archives written byte by byte so
// that a test can put in exactly the damage it wants.
#include <gcrypt.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace updtest {

inline std::string hexOf(const void* data, size_t n) {
  static const char digits[] = "0123456789abcdef";
  const auto* b = static_cast<const unsigned char*>(data);
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[b[i] >> 4];
    out += digits[b[i] & 15];
  }
  return out;
}

class Signer {
 public:
  Signer() {
    gcry_check_version(nullptr);
    gcry_sexp_t parms = nullptr;
    gcry_sexp_build(&parms, nullptr, "(genkey (ecc (curve Ed25519) (flags eddsa)))");
    gcry_pk_genkey(&pair_, parms);
    gcry_sexp_release(parms);
    gcry_sexp_t q = gcry_sexp_find_token(pair_, "q", 0);
    size_t n = 0;
    const char* d = gcry_sexp_nth_data(q, 1, &n);
    publicHex_ = hexOf(d + (n == 33 ? 1 : 0), 32);
    gcry_sexp_release(q);
  }
  ~Signer() { gcry_sexp_release(pair_); }
  Signer(const Signer&) = delete;
  Signer& operator=(const Signer&) = delete;

  const std::string& publicHex() const { return publicHex_; }

  // The signature as the signature file holds it: 128 hexadecimal digits.
  std::string signHex(const std::string& message) const {
    gcry_sexp_t data = nullptr, sig = nullptr;
    gcry_sexp_build(&data, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                    static_cast<int>(message.size()), message.data());
    gcry_sexp_t priv = gcry_sexp_find_token(pair_, "private-key", 0);
    gcry_pk_sign(&sig, data, priv);
    std::string out;
    for (const char* part : {"r", "s"}) {
      gcry_sexp_t t = gcry_sexp_find_token(sig, part, 0);
      size_t n = 0;
      const char* d = gcry_sexp_nth_data(t, 1, &n);
      // Leading zero bytes may be dropped from the numbers: pad back to 32.
      out += std::string(2 * (32 - n), '0') + hexOf(d, n);
      gcry_sexp_release(t);
    }
    gcry_sexp_release(priv);
    gcry_sexp_release(data);
    gcry_sexp_release(sig);
    return out;
  }

 private:
  gcry_sexp_t pair_ = nullptr;
  std::string publicHex_;
};

// One entry of a test archive.
struct ZipEntry {
  std::string name;
  std::string data;
  bool deflate = true;
  // Damage: a CRC off by one; a size in the headers other than the data's.
  bool badCrc = false;
  int64_t claimedSize = -1;
};

inline void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

inline std::string rawDeflate(const std::string& in) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string makeZip(const std::vector<ZipEntry>& entries) {
  std::string body, dir;
  for (const ZipEntry& e : entries) {
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    if (e.badCrc) crc ^= 1;
    const std::string packed = e.deflate ? rawDeflate(e.data) : e.data;
    const uint32_t size = e.claimedSize >= 0 ? static_cast<uint32_t>(e.claimedSize)
                                             : static_cast<uint32_t>(e.data.size());
    const uint32_t offset = static_cast<uint32_t>(body.size());
    auto common = [&](std::string& s) {
      put16(s, 20);                 // version needed
      put16(s, 0);                  // flags
      put16(s, e.deflate ? 8 : 0);  // method
      put16(s, 0);                  // time
      put16(s, 0x21);               // date
      put32(s, crc);
      put32(s, static_cast<uint32_t>(packed.size()));
      put32(s, size);
      put16(s, static_cast<uint32_t>(e.name.size()));
      put16(s, 0);  // extra
    };
    put32(body, 0x04034b50);
    common(body);
    body += e.name;
    body += packed;

    put32(dir, 0x02014b50);
    put16(dir, 20);  // made by
    common(dir);
    put16(dir, 0);  // comment
    put16(dir, 0);  // disk
    put16(dir, 0);  // internal attributes
    put32(dir, 0);  // external attributes
    put32(dir, offset);
    dir += e.name;
  }
  std::string zip = body + dir;
  put32(zip, 0x06054b50);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, static_cast<uint32_t>(entries.size()));
  put16(zip, static_cast<uint32_t>(entries.size()));
  put32(zip, static_cast<uint32_t>(dir.size()));
  put32(zip, static_cast<uint32_t>(body.size()));
  put16(zip, 0);
  return zip;
}

// A program-sized body: over 1 MiB, with a marker that tells copies apart.
inline std::string programBytes(const std::string& marker, size_t size = (1u << 20) + 4096) {
  std::string b(size, '\0');
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<char>((i * 7 + i / 4096) & 0xff);
  return b + marker;
}

}  // namespace updtest
