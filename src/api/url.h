#pragma once
// Request targets and query strings: splitting, decoding and escaping.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace api {

struct Server;

// The decoded key/value pairs of a query string, in their order.
using Query = std::vector<std::pair<std::string, std::string>>;

// Decodes "%XX" sequences (and "+" as a blank when plusAsBlank). A "%" that is not
// followed by two hex digits is kept as it is.
std::string percentDecode(std::string_view s, bool plusAsBlank);

// Parses "a=1&b=2": pairs split at "&", key and value split at the first "=", both
// decoded with "+" as a blank. Empty pairs are skipped; a pair without "=" has value "".
Query parseQuery(std::string_view raw);

// The first value of key; "" when the key is missing.
std::string queryParam(const Query& q, std::string_view key);

// A request target split at the first "?": the decoded path and the parsed query.
struct Target {
  std::string path;
  std::string rawQuery;  // as sent, without the "?"
  Query query;
};
Target parseTarget(std::string_view target);

// Escapes text as a URL query component: blank as "+", letters, digits, "-", "_", "."
// and "~" as they are, every other byte as "%" and two upper-case hex digits.
std::string queryEscape(std::string_view s);

// The page's address of an executable's icon: "" for an empty path, otherwise
// "/api/icon?t=<token>&path=<escaped path>".
std::string iconURL(const Server& server, std::string_view exePath);

}  // namespace api
