#pragma once
// Internet addresses as text and as bytes. One strict reader for every address that comes
// from outside (a table row, a request, a peer's reply): dotted IPv4 with exactly four
// decimal parts and no leading zeros, or IPv6 in its textual forms without a zone. No
// shortened or numeric IPv4 forms ("134744072", "10.1"), no blanks. Every address the
// program keeps, sends or compares is in canonical text (canonicalIP).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace os {

struct IPAddress {
  bool v6 = false;
  // IPv4: the first four bytes; IPv6: all sixteen, in network order.
  std::array<uint8_t, 16> bytes{};

  bool operator==(const IPAddress&) const = default;
};

std::optional<IPAddress> parseIP(std::string_view text);

// The address an IPv4-mapped IPv6 address (::ffff:a.b.c.d) stands for; others unchanged.
IPAddress unmapped(const IPAddress& a);

// Dotted IPv4; IPv6 in the recommended form (lower case, the longest run of two or more
// zero groups as "::"); an IPv4-mapped IPv6 address as its dotted IPv4.
std::string formatIP(const IPAddress& a);

// The canonical text of an address, or none when text is no address.
std::optional<std::string> canonicalIP(std::string_view text);

}  // namespace os
