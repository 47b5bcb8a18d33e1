/*
 * Checks the table of files built into the program. Lookup takes the exact, case-sensitive path,
 * with no clean-up of slashes, dots or a missing leading slash. The table ends at an entry whose
 * path is null. The content type follows the last extension of the path in any letter case, and
 * unknown extensions or a last part without one fall back to application/octet-stream.
 */
#include "api/embedded_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EmbeddedFiles, FindsThePageByItsExactPath) {
  const api::EmbeddedFile* f = api::findEmbeddedFile("/index.html");
  ASSERT_NE(f, nullptr);
  // The entry holds raw bytes and a size, not a terminated string, so the text is built from both.
  const std::string text(reinterpret_cast<const char*>(f->data), f->size);
  EXPECT_NE(text.find("<title>Quorvane+</title>"), std::string::npos);
  EXPECT_NE(text.find("app.js"), std::string::npos);
  EXPECT_NE(text.find("<title>"), std::string::npos);

  for (const char* miss : {"", "/", "index.html", "/INDEX.HTML", "/index.html/", "/index.htm",
                           "//index.html", "/./index.html", "/../ui/index.html", "/src/x"})
    EXPECT_EQ(api::findEmbeddedFile(miss), nullptr) << miss;
}

TEST(EmbeddedFiles, EveryEntryHasAPathBelowTheRoot) {
  size_t n = 0;
  for (const api::EmbeddedFile* f = api::kEmbeddedFiles; f->path != nullptr; ++f, ++n) {
    EXPECT_EQ(f->path[0], '/') << f->path;
    EXPECT_NE(f->data, nullptr) << f->path;
  }
  EXPECT_GE(n, 1u);
}

TEST(ContentType, FollowsTheExtensionInAnyCase) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/app.js", "text/javascript; charset=utf-8"},
      {"/app.css", "text/css; charset=utf-8"},
      {"/img/icon.png", "image/png"},
      {"/img/ICON.PNG", "image/png"},
      {"/img/mark.svg", "image/svg+xml"},
      {"/data.json", "application/json"},
      {"/favicon.ico", "image/x-icon"},
      {"/vendor/LICENSE.txt", "text/plain; charset=utf-8"},
      {"/fonts/a.woff2", "font/woff2"},
      {"/fonts/a.woff", "font/woff"},
      {"/photo.jpeg", "image/jpeg"},
      {"/README", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
      {"/.html", "text/html; charset=utf-8"},
  };
  for (const Case& c : cases) EXPECT_EQ(api::contentTypeFor(c.path), c.type) << c.path;
}

}  // namespace
