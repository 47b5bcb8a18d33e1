/*
 * Covers the URL helpers the server uses for requests and links. parseQuery splits a raw query on
 * "&" and the first "=", and queryParam takes the first value under an exact, case-sensitive key.
 * percentDecode decodes only well-formed escapes and leaves the rest as written. parseTarget
 * splits a request target into a decoded path and a query, and queryEscape turns any byte string
 * into text that parseQuery gives back unchanged. iconURL builds on these, so its test needs a
 * TestServer for the token.
 */
#include "api/url.h"

#include <gtest/gtest.h>

#include "unit/api/test_server.h"

namespace {

using api::parseQuery;
using api::percentDecode;
using api::queryEscape;
using api::queryParam;

// "tab" appears twice and the first value wins; "empty=" and the bare "bare" both read as empty,
// like a key that is missing. Keys are matched exactly, so "TAB" finds nothing. Duplicates and
// bare keys still count, giving 5 entries.
TEST(Query, FirstValueOfARepeatedKeyAndEmptyForMissing) {
  const api::Query q = parseQuery("tab=disk&t=abc&tab=vram&empty=&bare");
  EXPECT_EQ(queryParam(q, "tab"), "disk");
  EXPECT_EQ(queryParam(q, "t"), "abc");
  EXPECT_EQ(queryParam(q, "empty"), "");
  EXPECT_EQ(queryParam(q, "bare"), "");
  EXPECT_EQ(queryParam(q, "missing"), "");
  EXPECT_EQ(queryParam(q, "TAB"), "");
  EXPECT_EQ(q.size(), 5u);
}

TEST(Query, DecodesKeysAndValues) {
  struct Case {
    const char* raw;
    const char* key;
    const char* value;
  };
  // Each row checks one decoding rule. In values "+" becomes a space but "%2B" stays a plus. Only
  // the first "=" splits, so "k=a=b" gives "a=b". Empty segments from "&&" are skipped, and an
  // entry with an empty key does not hide a later "k".
  const Case cases[] = {
      {"path=C%3A%5CProgram+Files%5Capp.exe", "path", "C:\\Program Files\\app.exe"},
      {"a%20b=x", "a b", "x"},
      {"k=a%2Bb", "k", "a+b"},
      {"k=%e2%80%93", "k", "\xe2\x80\x93"},
      {"k=a=b", "k", "a=b"},
      {"&&k=v&&", "k", "v"},
      {"=v&k=w", "k", "w"},
  };
  for (const Case& c : cases) {
    const api::Query q = parseQuery(c.raw);
    EXPECT_EQ(queryParam(q, c.key), c.value) << c.raw;
  }
  // "%00" decodes to a real NUL byte that stays in the value; the expected string is built with an
  // explicit length because a C string would end at the NUL.
  EXPECT_EQ(queryParam(parseQuery("k=%00x"), "k"), std::string("\0x", 2));
}

TEST(Query, MalformedPercentSequencesStayAsTheyAre) {
  struct Case {
    const char* in;
    const char* out;
  };
  // An escape is decoded only when "%" is followed by two hex digits; otherwise the "%" is kept
  // and scanning goes on at the next character. For "%%41" the first "%" is followed by "%4", not
  // a hex pair, so it stays, and "%41" then decodes to "A". For "%+1" the "%" stays and the "+"
  // becomes a space, because the second argument is true.
  const Case cases[] = {
      {"%", "%"},       {"%4", "%4"},   {"a%2", "a%2"}, {"%zz", "%zz"}, {"%4g", "%4g"},
      {"%%41", "%A"},   {"100%", "100%"}, {"%-1", "%-1"}, {"%41%", "A%"}, {"%+1", "% 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(percentDecode(c.in, true), c.out) << c.in;
  // A malformed value under one key does not disturb another key's value.
  EXPECT_EQ(queryParam(parseQuery("t=%&tab=%zz"), "tab"), "%zz");
}

TEST(Target, SplitsPathAndQueryAndDecodesThePathWithoutPlus) {
  // The path has "%20" decoded but keeps "+" as a plus, while values in the query turn "+" into a
  // space. rawQuery keeps the text after "?" untouched.
  const api::Target t = api::parseTarget("/img/a%20b+c.png?t=x+y&t=z");
  EXPECT_EQ(t.path, "/img/a b+c.png");
  EXPECT_EQ(t.rawQuery, "t=x+y&t=z");
  EXPECT_EQ(queryParam(t.query, "t"), "x y");
  const api::Target bare = api::parseTarget("/");
  EXPECT_EQ(bare.path, "/");
  EXPECT_TRUE(bare.query.empty());
  // A trailing "?" with nothing after it is not part of the path.
  EXPECT_EQ(api::parseTarget("/api/state?").path, "/api/state");
}

TEST(QueryEscape, EscapesAllButUnreservedBytes) {
  struct Case {
    std::string in;
    const char* out;
  };
  // Letters, digits and "-_.~" pass through, and a space becomes "+". Every other byte becomes
  // "%XX" in upper-case hex, including NUL, bytes above 0x7F and the characters that would
  // otherwise split a query.
  const Case cases[] = {
      {"", ""},
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"a b", "a+b"},
      {"C:\\Program Files\\App\\app.exe", "C%3A%5CProgram+Files%5CApp%5Capp.exe"},
      {"/usr/bin/firefox-esr", "%2Fusr%2Fbin%2Ffirefox-esr"},
      {"a+b&c=d?e#f%g", "a%2Bb%26c%3Dd%3Fe%23f%25g"},
      {"caf\xc3\xa9", "caf%C3%A9"},
      {std::string("a\0b", 3), "a%00b"},
      {"\x7f\xff", "%7F%FF"},
      {"<>'\"", "%3C%3E%27%22"},
  };
  for (const Case& c : cases) EXPECT_EQ(queryEscape(c.in), c.out) << c.in;
}

TEST(QueryEscape, EveryByteSurvivesTheRoundTrip) {
  // All 256 byte values in one string must come back identical after escaping and parsing.
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  EXPECT_EQ(queryParam(parseQuery("path=" + queryEscape(all)), "path"), all);
}

// An empty path gives an empty URL, not a link without a path. A path containing "&t=" is escaped
// whole, so parsing the URL back still yields the server's token under "t" and the full path under
// "path".
TEST(IconURL, EmptyForNoPathElseTokenAndEscapedPath) {
  apitest::TestServer ts;
  EXPECT_EQ(api::iconURL(ts.server, ""), "");
  EXPECT_EQ(api::iconURL(ts.server, "C:\\Games\\My Game.exe"),
            "/api/icon?t=" + apitest::kToken + "&path=C%3A%5CGames%5CMy+Game.exe");
  const api::Target t = api::parseTarget(api::iconURL(ts.server, "/opt/a&t=evil b"));
  EXPECT_EQ(t.path, "/api/icon");
  EXPECT_EQ(queryParam(t.query, "t"), apitest::kToken);
  EXPECT_EQ(queryParam(t.query, "path"), "/opt/a&t=evil b");
}

}  // namespace
