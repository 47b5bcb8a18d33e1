/*
 * Pins the rules of the update manifest helpers: how version strings compare, which signature text
 * decodes, which manifest entries count as complete releases, and which download addresses are
 * allowed under the product site. Each test is a table of inputs with the expected answer, printed
 * on failure.
 */
#include "shell/update_manifest.h"

#include <gtest/gtest.h>

namespace {

// newerVersion(a, b) asks whether a is newer than b. Parts compare as numbers, so 8 < 71 and 100 >
// 71, and a missing or non-numeric part counts as 0, so 3.71.0 equals 3.71 and 3.x equals 3.0.
TEST(UpdateVersions, ComparePartByPartAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  } cases[] = {
      {"3.71", "3.71", false},
      {"3.71.0", "3.71", false},
      {"3.71", "3.71.0", false},
      {"3.8", "3.71", false},
      {"3.100", "3.71", true},
      {"4", "3.71", true},
      {"3.72", "3.71", true},
      {"3.71.1", "3.71", true},
      {"3.70", "3.71", false},
      {"3.x", "3.0", false},
      {"3.x", "2.9", true},
      {"", "0", false},
      {"10.0", "9.99", true},
      // A part that is not a number counts as 0.
      {"3.71-beta", "3.70", false},
      {"3.70", "3.71-beta", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shell::newerVersion(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

// A signature is accepted only as exactly 128 hex digits in either case, with whitespace allowed
// just around them. 126 or 130 digits, a non-hex digit, or a space inside are each refused.
TEST(UpdateSignatureText, DecodesOnlySixtyFourBytesOfHex) {
  const std::string hex(128, 'a');
  ASSERT_TRUE(shell::decodeSignature(hex));
  EXPECT_EQ((*shell::decodeSignature(hex))[0], 0xaa);
  EXPECT_TRUE(shell::decodeSignature(" \r\n" + hex + "\n\t "));
  EXPECT_TRUE(shell::decodeSignature(std::string(128, 'F')));
  for (const std::string& bad :
       {std::string(), std::string("  \n"), std::string(126, 'a'), std::string(130, 'a'),
        std::string(127, 'a') + "g", hex.substr(0, 64) + " " + hex.substr(64)})
    EXPECT_FALSE(shell::decodeSignature(bad)) << bad;
}

// Each build reads only its own key. Notes may be missing and then default to empty, and the
// sha256 text is kept as written, case included.
TEST(UpdateManifest, ReadsTheReleaseUnderThisBuildsKey) {
  const std::string m =
      R"({"windows":{"version":"3.72","url":"https://s/x.zip","sha256":"AB","size":123,"notes":"n"},)"
      R"("linux-x86_64":{"version":"3.73","url":"https://s/l.zip","sha256":"cd","size":5}})";
  const auto w = shell::parseManifest(m, "windows");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Version, "3.72");
  EXPECT_EQ(w->URL, "https://s/x.zip");
  EXPECT_EQ(w->SHA256, "AB");
  EXPECT_EQ(w->Size, 123u);
  EXPECT_EQ(w->Notes, "n");
  const auto l = shell::parseManifest(m, "linux-x86_64");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->Version, "3.73");
  EXPECT_EQ(l->Notes, "");
  EXPECT_FALSE(shell::parseManifest(m, "linux-aarch64"));
}

TEST(UpdateManifest, RefusesIncompleteReleases) {
  // Refused cases: anything that is not an object, a release that is not an object, any of
  // version, url, sha256 or size missing, a size that is negative or a string, and a numeric
  // version.
  for (const char* m : {
           "",
           "[]",
           "{}",
           R"({"windows":"3.72"})",
           R"({"windows":{"url":"https://s/x","sha256":"a","size":1}})",
           R"({"windows":{"version":"3.72","sha256":"a","size":1}})",
           R"({"windows":{"version":"3.72","url":"https://s/x","size":1}})",
           R"({"windows":{"version":"3.72","url":"https://s/x","sha256":"a"}})",
           R"({"windows":{"version":"3.72","url":"https://s/x","sha256":"a","size":-1}})",
           R"({"windows":{"version":"3.72","url":"https://s/x","sha256":"a","size":"1"}})",
           R"({"windows":{"version":3.72,"url":"https://s/x","sha256":"a","size":1}})",
       })
    EXPECT_FALSE(shell::parseManifest(m, "windows")) << m;
}

TEST(UpdateDownloadAddress, OnlyInsideTheProductSite) {
  // Scheme and host match without regard to case, and an explicit 443 counts as no port. User
  // info, other ports, other schemes, the bare site, dot segments even when percent-encoded,
  // backslashes, spaces, control characters and an empty host are all refused.
  const std::string site = "https://site.example/";
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://site.example/x.zip", true},
      {"https://SITE.example/files/3.72/x.zip", true},
      {"HTTPS://site.example/x.zip?v=2", true},
      {"https://site.example:443/x.zip", true},
      {"https://site.example.evil/x.zip", false},
      {"https://site.example@evil.example/x.zip", false},
      {"https://user:pw@site.example/x.zip", false},
      {"https://site.example:8443/x.zip", false},
      {"http://site.example/x.zip", false},
      {"ftp://site.example/x.zip", false},
      {"https://evil.example/x.zip", false},
      {"https://site.example/", false},
      {"https://site.example", false},
      {"https://site.example/a/../x.zip", false},
      {"https://site.example/./x.zip", false},
      {"https://site.example/a/%2e%2e/x.zip", false},
      {"https://site.example/a/%2E./x.zip", false},
      {"https://site.example/a\\..\\x.zip", false},
      {"https://site.example/x .zip", false},
      {"https://site.example/x\n.zip", false},
      {"//site.example/x.zip", false},
      {"https://site.example:0/x.zip", false},
      {"https://site.example:99999/x.zip", false},
      {"https:///x.zip", false},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::downloadAddressAllowed(c.url, site), c.ok) << c.url;
}

TEST(UpdateDownloadAddress, PathMustBeUnderTheSitesFolderAndPort) {
  // When the site has a folder and a port, the path must start with the folder and its slash, so
  // downloadsx fails, and the port must be given.
  const std::string site = "https://127.0.0.1:8443/downloads/";
  EXPECT_TRUE(shell::downloadAddressAllowed("https://127.0.0.1:8443/downloads/q.zip", site));
  EXPECT_FALSE(shell::downloadAddressAllowed("https://127.0.0.1:8443/downloadsx/q.zip", site));
  EXPECT_FALSE(shell::downloadAddressAllowed("https://127.0.0.1:8443/other/q.zip", site));
  EXPECT_FALSE(shell::downloadAddressAllowed("https://127.0.0.1/downloads/q.zip", site));
  EXPECT_FALSE(shell::downloadAddressAllowed("https://127.0.0.1:8443/downloads/../q.zip", site));
  // A site that is not an https address allows nothing.
  EXPECT_FALSE(shell::downloadAddressAllowed("http://a/b/c", "http://a/b/"));
}

}  // namespace
