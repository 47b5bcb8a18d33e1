// The IP-information service's address in settings.json: only http(s) with a host loads;
// anything else leaves the default, so no other scheme or a blank can reach a request.
#include <gtest/gtest.h>

#include "settings/settings_json.h"

namespace {

TEST(IPInfoURL, OnlyWebAddressesLoad) {
  struct {
    const char* json;
    const char* loaded;
  } cases[] = {
      {R"({"ipInfoURL": "http://127.0.0.1:8080"})", "http://127.0.0.1:8080"},
      {R"({"ipInfoURL": "HTTPS://info.example/base/"})", "HTTPS://info.example/base/"},
      {R"({"ipInfoURL": "file:///etc/passwd"})", "https://ipinfo.io"},
      {R"({"ipInfoURL": "ftp://info.example"})", "https://ipinfo.io"},
      {R"({"ipInfoURL": "http://"})", "https://ipinfo.io"},
      {R"({"ipInfoURL": "http:///path"})", "https://ipinfo.io"},
      {R"({"ipInfoURL": "http://a b"})", "https://ipinfo.io"},
      {R"({"ipInfoURL": "http://a\nb"})", "https://ipinfo.io"},
      {R"({"ipInfoURL": ""})", "https://ipinfo.io"},
      {R"({"ipInfoURL": 5})", "https://ipinfo.io"},
      {R"({})", "https://ipinfo.io"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::settingsFromJson(c.json).IPInfoURL, c.loaded) << c.json;
}

}  // namespace
