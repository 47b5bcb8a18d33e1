/*
 * Looks up the page's compiled-in files and names their content types. findEmbeddedFile scans the
 * table linearly up to its terminating entry. contentTypeFor maps the last segment's extension, in
 * any case, to a fixed type.
 */
#include "api/embedded_files.h"


#include "util/strings.h"

namespace api {

const EmbeddedFile* findEmbeddedFile(std::string_view path) {
  // The match is exact and case-sensitive, with no normalization of the path; the loop stops at
  // the entry whose path is null.
  for (const EmbeddedFile* f = kEmbeddedFiles; f->path != nullptr; ++f)
    if (path == f->path) return f;
  return nullptr;
}

std::string_view contentTypeFor(std::string_view path) {
  struct Type {
    const char* ext;
    const char* type;
  };
  static const Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "text/xml; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
  };
  size_t slash = path.rfind('/');
  // Only the last segment is searched for a dot, so a folder name never supplies the extension:
  // "/a.b/c" has none.
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    // Lower-cased before comparing: "X.PNG" gives ".png". Only the last extension counts, so
    // "a.tar.gz" gives ".gz" and falls through.
    std::string ext = util::lower(name.substr(dot));
    for (const Type& t : kTypes)
      if (ext == t.ext) return t.type;
  }
  return "application/octet-stream";
}

}  // namespace api
