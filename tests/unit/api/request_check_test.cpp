/*
 * Tests the three request checks on their own: checkHost matches the Host header against a port,
 * tokenMatches compares a presented token with the server's, and presentedToken picks which token
 * a request offers. Each refused case prints its input or its reason, so a failure names the case.
 */
#include "api/request_check.h"

#include <gtest/gtest.h>

namespace {

using api::checkHost;
using api::presentedToken;
using api::tokenMatches;

// The port may be anywhere from 1 to 65535, and only these two host spellings followed by that
// exact port pass.
TEST(CheckHost, AcceptsOnlyTheTwoExactForms) {
  EXPECT_TRUE(checkHost("127.0.0.1:47811", 47811));
  EXPECT_TRUE(checkHost("localhost:47811", 47811));
  EXPECT_TRUE(checkHost("127.0.0.1:1", 1));
  EXPECT_TRUE(checkHost("localhost:65535", 65535));
}

TEST(CheckHost, RefusesHostileHosts) {
  const int port = 47812;
  // Each entry is a near miss and must fail: letter case, a missing or wrong port, a leading zero
  // or sign, IPv6 forms, trailing dots, spaces, suffixes after the port, and other spellings of a
  // loopback address.
  const char* hostile[] = {
      "",
      "localhost",
      "127.0.0.1",
      "LOCALHOST:47812",
      "Localhost:47812",
      "localhost:47811",
      "127.0.0.1:47811",
      "127.0.0.1:478120",
      "127.0.0.1:4781",
      "127.0.0.1:047812",
      "127.0.0.1:+47812",
      "[::1]:47812",
      "::1:47812",
      "localhost.:47812",
      "127.0.0.1.:47812",
      " 127.0.0.1:47812",
      "127.0.0.1:47812 ",
      "127.0.0.1 :47812",
      "127.0.0.1:47812.evil.com",
      "localhost:47812.evil.com",
      "evil.com:47812",
      "127.0.0.1.evil.com:47812",
      "localhost:47812@evil.com",
      "127.0.0.2:47812",
      "0.0.0.0:47812",
      "2130706433:47812",
      "127.1:47812",
      "localhost:47812:47812",
      "localhost:",
      ":47812",
  };
  for (const char* h : hostile) EXPECT_FALSE(checkHost(h, port)) << '"' << h << '"';
  // The length 16 keeps the trailing NUL inside the view, so a check that stopped at the first NUL
  // would wrongly accept it.
  EXPECT_FALSE(checkHost(std::string_view("127.0.0.1:47812\0", 16), port));
}

// 32 lowercase hex characters; each refused case below differs from it in exactly one way.
const std::string kToken = "0123456789abcdef0123456789abcdef";

TEST(TokenMatches, OnlyTheSameBytesOfTheSameLength) {
  EXPECT_TRUE(tokenMatches(kToken, kToken));
  struct Case {
    std::string presented;
    const char* why;
  };
  const Case refused[] = {
      {"0123456789abcdef0123456789abcdee", "last character differs"},
      {"1123456789abcdef0123456789abcdef", "first character differs"},
      {"0123456789abcdef0123456789abcde", "one shorter"},
      {"0123456789abcdef0123456789abcdef0", "one longer"},
      {"0123456789ABCDEF0123456789ABCDEF", "upper case"},
      {"", "empty"},
      {std::string("0123456789abcdef0123456789abcde\0", 32), "NUL as last byte"},
  };
  for (const Case& c : refused) EXPECT_FALSE(tokenMatches(c.presented, kToken)) << c.why;
}

// An empty expected token refuses every presented token, including an empty one.
TEST(TokenMatches, AnEmptyTokenOpensNothing) {
  EXPECT_FALSE(tokenMatches("", ""));
  EXPECT_FALSE(tokenMatches("x", ""));
}

// A non-empty header wins. An empty header falls back to the first "t" value in the query. The key
// is case-sensitive, so "T" is ignored and the result is empty.
TEST(PresentedToken, HeaderFirstThenFirstQueryValue) {
  const api::Query q = {{"t", "fromQuery"}, {"t", "second"}};
  EXPECT_EQ(presentedToken("fromHeader", q), "fromHeader");
  EXPECT_EQ(presentedToken("", q), "fromQuery");
  EXPECT_EQ(presentedToken("", {}), "");
  EXPECT_EQ(presentedToken("", {{"tab", "disk"}, {"T", "upper"}}), "");
}

}  // namespace
