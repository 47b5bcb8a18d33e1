// HTTP/1.1 framing: the request's bytes, redirect targets and the response reader.
#include "os/http_wire.h"

#include <algorithm>
#include <cctype>

namespace os {

namespace {

constexpr std::size_t kMaxChunkLine = 1024;  // a size and extensions nobody needs

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// Lengths are compared first so differing names cost no copies.
bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lower(a) == lower(b);
}

// Only spaces and tabs, the whitespace HTTP allows around values.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool isTokenChar(unsigned char c) {
  return std::isalnum(c) ||
         std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

// The framing of the request is this client's: a caller's version of these would
// contradict it.
bool isFramingHeader(std::string_view name) {
  // httpRequestBytes drops caller headers of these names: it writes its own Content-Length and
  // Connection, and never sends Transfer-Encoding or Expect.
  for (std::string_view own : {"content-length", "transfer-encoding", "connection", "expect"})
    if (equalsNoCase(name, own)) return true;
  return false;
}

bool hasHeader(const HttpRequest& r, std::string_view name) {
  return std::any_of(r.headers.begin(), r.headers.end(),
                     [&](const auto& h) { return equalsNoCase(h.first, name); });
}

std::string authorityOf(const HttpUrl& url) {
  const int defaultPort = url.https ? 443 : 80;
  // The default port is left out: port 443 over https gives "host", port 8443 gives "host:8443".
  return url.port == defaultPort ? url.host : url.host + ":" + std::to_string(url.port);
}

// A decimal number with no sign or spaces, or nothing when it is not one or overflows.
std::optional<std::uint64_t> parseDecimal(std::string_view s) {
  // Nineteen digits at most stay below 2^64, so the sum never wraps.
  if (s.empty() || s.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + std::uint64_t(c - '0');
  }
  return v;
}

std::optional<std::uint64_t> parseHex(std::string_view s) {
  if (s.empty() || s.size() > 15) return std::nullopt;  // 15 digits: far beyond any cap
  std::uint64_t v = 0;
  for (char c : s) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + std::uint64_t(d);
  }
  return v;
}

}  // namespace

std::string httpRequestBytes(const HttpRequest& request, const HttpUrl& url) {
  std::string out = request.method + " " + url.target + " HTTP/1.1\r\n";
  // A caller's Host or Accept wins; otherwise these defaults go first.
  if (!hasHeader(request, "host")) out += "Host: " + authorityOf(url) + "\r\n";
  if (!hasHeader(request, "accept")) out += "Accept: */*\r\n";
  for (const auto& [name, value] : request.headers)
    if (!isFramingHeader(name)) out += name + ": " + value + "\r\n";
  // The method is compared case-sensitively; a POST with an empty body still sends
  // "Content-Length: 0".
  const bool bodyExpected =
      request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
  if (!request.body.empty() || bodyExpected)
    out += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  // One request per connection: the close also lets the reader end a body that has no length.
  out += "Connection: close\r\n\r\n";
  out += request.body;
  return out;
}

std::optional<std::string> httpRedirectTarget(const HttpUrl& from, std::string_view location) {
  location = trim(location);
  location = location.substr(0, location.find('#'));
  if (location.empty()) return std::nullopt;
  const std::string scheme = from.https ? "https:" : "http:";
  std::string target;
  // A colon before any '/' or '?' marks an absolute address; the parseHttpUrl check below rejects
  // any scheme but http and https, and a relative "a:b" ends the same way.
  const std::size_t colon = location.find(':');
  const std::size_t pathStart = location.find_first_of("/?");
  if (colon != std::string_view::npos &&
      (pathStart == std::string_view::npos || colon < pathStart)) {
    target = std::string(location);  // absolute, whatever its scheme
  } else if (location.substr(0, 2) == "//") {
    target = scheme + std::string(location);
  } else if (location.front() == '/') {
    target = scheme + "//" + authorityOf(from) + std::string(location);
  } else {
    // Relative forms resolve against from.target: with "/a/b?x", "?q" gives "/a/b?q" and "c" gives
    // "/a/c".
    std::string_view base = from.target;
    if (location.front() == '?') {
      base = base.substr(0, base.find('?'));
    } else {
      base = base.substr(0, base.find('?'));
      base = base.substr(0, base.rfind('/') + 1);
    }
    target = scheme + "//" + authorityOf(from) + std::string(base) + std::string(location);
  }
  // Whatever the form, the result must parse as an http or https address, or there is no target.
  if (!parseHttpUrl(target)) return std::nullopt;
  return target;
}

HttpWireReader::HttpWireReader(bool headRequest, std::uint64_t maxBytes)
    : headRequest_(headRequest), maxBytes_(maxBytes) {}

// Names are stored lower-cased, so the caller must pass a lower-case name.
std::string HttpWireReader::header(std::string_view lowerName) const {
  for (const auto& [name, value] : headers_)
    if (name == lowerName) return value;
  return {};
}

// Once failed, feed and finish return failed from here on.
HttpWireReader::Step HttpWireReader::fail(Problem p, std::string message) {
  state_ = State::failed;
  problem_ = p;
  message_ = std::move(message);
  return Step::failed;
}

std::optional<std::string> HttpWireReader::takeLine(std::string_view& input) {
  // Status, header and trailer lines share one byte budget; chunk-size and chunk-end lines are
  // each limited to kMaxChunkLine.
  const bool inHead =
      state_ == State::statusLine || state_ == State::headers || state_ == State::trailers;
  const std::size_t end = input.find('\n');
  const std::size_t take = end == std::string_view::npos ? input.size() : end + 1;
  if (inHead ? headBytes_ + take > kMaxHeadBytes : line_.size() + take > kMaxChunkLine) {
    fail(Problem::malformed, inHead ? "Header section too large" : "Chunk size line too long");
    return std::nullopt;
  }
  line_.append(input.substr(0, take));
  input.remove_prefix(take);
  if (inHead) headBytes_ += take;
  // An unfinished line stays in line_ for the next feed; nullopt means either this or failure, and
  // feed tells the two apart by state_.
  if (end == std::string_view::npos) return std::nullopt;
  std::string line = std::move(line_);
  line_.clear();
  line.pop_back();  // the line feed, and the carriage return before it
  // Bare line feeds are accepted as line ends as well as CR LF.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

HttpWireReader::Step HttpWireReader::onStatusLine(const std::string& line) {
  // HTTP/1.x SP three digits, then a reason phrase or nothing.
  std::string_view s = line;
  // The shortest form, "HTTP/1.1 200", is twelve bytes; a thirteenth byte must be the space before
  // the reason.
  if (s.size() < 12 || s.substr(0, 7) != "HTTP/1." || !std::isdigit((unsigned char)s[7]) ||
      s[8] != ' ' || !std::isdigit((unsigned char)s[9]) || !std::isdigit((unsigned char)s[10]) ||
      !std::isdigit((unsigned char)s[11]) || (s.size() > 12 && s[12] != ' '))
    return fail(Problem::malformed, "Malformed status line from the server");
  status_ = (s[9] - '0') * 100 + (s[10] - '0') * 10 + (s[11] - '0');
  // Three digits pass the pattern, but "099" and below are refused.
  if (status_ < 100) return fail(Problem::malformed, "Malformed status line from the server");
  // Cleared here so an interim answer's headers never mix with the final ones.
  headers_.clear();
  state_ = State::headers;
  return Step::needMore;
}

HttpWireReader::Step HttpWireReader::onHeaderLine(const std::string& line) {
  if (line.empty()) return onHeadEnd();
  // A folded line is joined to the previous value with one space; a fold before any header is
  // malformed.
  if (line.front() == ' ' || line.front() == '\t') {  // a value continued on this line
    if (headers_.empty()) return fail(Problem::malformed, "Malformed header from the server");
    std::string& value = headers_.back().second;
    std::string_view more = trim(line);
    if (!more.empty()) value += (value.empty() ? "" : " ") + std::string(more);
    return Step::needMore;
  }
  const std::size_t colon = line.find(':');
  // The name must be non-empty token characters directly before the colon, so "Name :" with a
  // space fails.
  if (colon == std::string::npos || colon == 0 ||
      !std::all_of(line.begin(), line.begin() + long(colon),
                   [](unsigned char c) { return isTokenChar(c); }))
    return fail(Problem::malformed, "Malformed header from the server");
  if (headers_.size() >= kMaxHeaders) return fail(Problem::malformed, "Too many headers");
  headers_.emplace_back(lower(std::string_view(line).substr(0, colon)),
                        std::string(trim(std::string_view(line).substr(colon + 1))));
  return Step::needMore;
}

HttpWireReader::Step HttpWireReader::onHeadEnd() {
  if (status_ < 200) {  // an interim answer: the real one follows
    state_ = State::statusLine;
    // Each interim head gets a fresh budget.
    headBytes_ = 0;
    headers_.clear();
    return Step::needMore;
  }
  std::optional<std::uint64_t> length;
  std::string codings;
  // Content-Length is checked even when Transfer-Encoding also appears; "5, 5" or two headers of 5
  // pass, while "5, 6" fails.
  for (const auto& [name, value] : headers_) {
    if (name == "transfer-encoding") {
      codings += (codings.empty() ? "" : ",") + value;
    } else if (name == "content-length") {
      // Repeats are allowed only when they agree.
      std::string_view rest = value;
      while (true) {
        const std::size_t comma = rest.find(',');
        auto v = parseDecimal(trim(rest.substr(0, comma)));
        if (!v || (length && *length != *v))
          return fail(Problem::malformed, "Bad Content-Length from the server");
        length = v;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
  }
  // Transfer-Encoding wins over Content-Length; only a declared length is checked against maxBytes
  // before the body, and the other framings are not checked here.
  if (headRequest_ || status_ == 204 || status_ == 304) {
    framing_ = Framing::none;
  } else if (!codings.empty()) {
    // Chunked only when it is the last coding; any other runs to the close.
    std::string_view last = codings;
    if (std::size_t comma = last.rfind(','); comma != std::string_view::npos)
      last.remove_prefix(comma + 1);
    framing_ = equalsNoCase(trim(last), "chunked") ? Framing::chunked : Framing::untilClose;
  } else if (length) {
    if (*length > maxBytes_) return fail(Problem::tooLarge, "Maximum file size exceeded");
    // A length of 0 needs no body state and finishes at once.
    framing_ = *length == 0 ? Framing::none : Framing::length;
    remaining_ = *length;
  } else {
    framing_ = Framing::untilClose;
  }
  state_ = framing_ == Framing::none      ? State::done
           : framing_ == Framing::chunked ? State::chunkSize
                                          : State::body;
  headBytes_ = 0;  // trailers have a budget of their own
  // head is returned once, so the caller can read the status and headers before any body; bytes
  // after the head stay in input for the next feed.
  return Step::head;
}

HttpWireReader::Step HttpWireReader::onChunkSizeLine(const std::string& line) {
  std::string_view s = line;
  // Extensions after ';' are dropped: "1a;x=y" gives 26.
  s = trim(s.substr(0, s.find(';')));
  auto size = parseHex(s);
  if (!size) return fail(Problem::malformed, "Bad chunk size from the server");
  // The zero-size chunk ends the data; trailers follow up to an empty line.
  if (*size == 0) {
    state_ = State::trailers;
  } else {
    remaining_ = *size;
    state_ = State::chunkData;
  }
  return Step::needMore;
}

HttpWireReader::Step HttpWireReader::deliver(std::string_view& input, std::uint64_t n,
                                             const BodyFn& onBody) {
  // Takes what is both wanted and present; with n at 0 or empty input nothing is delivered.
  const std::size_t take = std::size_t(std::min<std::uint64_t>(n, input.size()));
  if (take == 0) return Step::needMore;
  // A false from onBody ends the exchange as refused, and those bytes stay in input.
  if (!onBody(input.substr(0, take))) return fail(Problem::refused, "The body was refused");
  input.remove_prefix(take);
  bodyBytes_ += take;
  return Step::needMore;
}

// Runs as long as input holds bytes and the state moves on, returning needMore when input runs
// out, head once when the head is complete, and done or failed at the end; input is advanced past
// every byte used.
HttpWireReader::Step HttpWireReader::feed(std::string_view& input, const BodyFn& onBody) {
  while (true) {
    switch (state_) {
      case State::done: return Step::done;
      case State::failed: return Step::failed;
      case State::statusLine:
      case State::headers:
      case State::chunkSize:
      case State::chunkEnd:
      case State::trailers: {
        if (input.empty()) return Step::needMore;
        auto line = takeLine(input);
        // takeLine may have failed without returning a line.
        if (state_ == State::failed) return Step::failed;
        if (!line) return Step::needMore;
        Step step = Step::needMore;
        if (state_ == State::statusLine) {
          step = onStatusLine(*line);
        } else if (state_ == State::headers) {
          step = onHeaderLine(*line);
        } else if (state_ == State::chunkSize) {
          step = onChunkSizeLine(*line);
        } else if (state_ == State::chunkEnd) {
          // Each chunk's data must be followed by an empty line.
          if (!line->empty()) return fail(Problem::malformed, "Bad chunk end from the server");
          state_ = State::chunkSize;
        } else if (line->empty()) {
          state_ = State::done;  // trailers' end; their contents are not used
        }
        if (step != Step::needMore) return step;
        break;
      }
      case State::body: {
        if (input.empty()) return Step::needMore;
        if (framing_ == Framing::untilClose) {
          if (deliver(input, input.size(), onBody) == Step::failed) return Step::failed;
          break;
        }
        const std::size_t before = input.size();
        if (deliver(input, remaining_, onBody) == Step::failed) return Step::failed;
        // remaining_ drops by the bytes actually taken, which may be fewer than asked when the
        // input ends mid-body.
        remaining_ -= before - input.size();
        if (remaining_ == 0) state_ = State::done;
        break;
      }
      case State::chunkData: {
        if (input.empty()) return Step::needMore;
        const std::size_t before = input.size();
        if (deliver(input, remaining_, onBody) == Step::failed) return Step::failed;
        remaining_ -= before - input.size();
        if (remaining_ == 0) state_ = State::chunkEnd;
        break;
      }
    }
  }
}

// Called when the connection closes: a body framed by the close ends well here, and any other
// unfinished state is a truncated answer.
HttpWireReader::Step HttpWireReader::finish() {
  if (state_ == State::done || state_ == State::failed)
    return state_ == State::done ? Step::done : Step::failed;
  if (state_ == State::body && framing_ == Framing::untilClose) {
    state_ = State::done;
    return Step::done;
  }
  // Nothing at all arrived: no status seen and no partial line. After an interim answer status_ is
  // set, so the general message applies.
  if (state_ == State::statusLine && status_ == 0 && line_.empty())
    return fail(Problem::truncated, "Empty reply from server");
  return fail(Problem::truncated, "The connection closed before the whole answer arrived");
}

}  // namespace os
