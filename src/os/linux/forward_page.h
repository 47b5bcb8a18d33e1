#pragma once
// A small local page that sends the browser on to an address, so that the address (and
// the secret in it) never stands on a command line, where every local user can read it.
#include <string>
#include <string_view>

namespace os::lnx {

// Only web addresses are forwarded to; anything else (javascript:, file:, data:) could
// run or show something the program never meant to.
bool forwardableAddress(std::string_view url);

// The page: location.replace for browsers with scripts, a meta refresh for those
// without, and a link as the last resort. Bytes that could end the attribute or the
// script they stand in (quotes, brackets, blanks, controls, non-ASCII) are
// percent-encoded in the address first, so it reads the same in all three places.
std::string forwardingPage(std::string_view url);

// A file name that stays the same for the same page of the program from run to run (the
// value of the token parameter "t" is left out) and differs between pages.
std::string forwardingFileName(std::string_view url);

// True for a name forwardingFileName makes: "page-", 16 lower-case hex digits, ".html".
bool isForwardingFileName(std::string_view name);

}  // namespace os::lnx
