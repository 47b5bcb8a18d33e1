#pragma once
// The pure rules of an update: comparing versions, reading the signature text and the
// manifest, and deciding whether a download address belongs to the product's site.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// One release as the manifest lists it for this build.
struct updateRelease {
  std::string Version;  // "version": numbers separated by dots
  std::string URL;      // "url": the archive's address
  std::string SHA256;   // "sha256": hexadecimal, any case
  uint64_t Size = 0;    // "size": the archive's exact length in bytes
  std::string Notes;    // "notes": plain text
};

// True when version a is newer than b: compared part by part at "." as integers, a part
// that is not a number or is missing counting as 0.
bool newerVersion(std::string_view a, std::string_view b);

// Hexadecimal text to bytes; none for an odd length or a character that is not a digit.
std::optional<std::vector<uint8_t>> decodeHex(std::string_view hex);

// The 64-byte signature from its hexadecimal text, blanks and line ends around it ignored.
std::optional<std::array<uint8_t, 64>> decodeSignature(std::string_view text);

// The release listed under key ("windows", "linux-x86_64"); none when the manifest is not
// a JSON object or has no complete release object under that key.
std::optional<updateRelease> parseManifest(std::string_view manifest, const std::string& key);

// Whether url is a download address inside site (an https address ending in "/"): https,
// the site's host and port, no user name or password, no "." or ".." segment (also
// written with %2e), no backslash or control character, and a path under the site's.
bool downloadAddressAllowed(std::string_view url, std::string_view site);

}  // namespace shell
