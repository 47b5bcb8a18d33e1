#pragma once
// The page's files, compiled into the program from ui/ (the build generates the table).
#include <cstddef>
#include <string_view>

namespace api {

struct EmbeddedFile {
  const char* path;  // "/index.html", "/img/icon.png": the folder ui/ is the root
  const unsigned char* data;
  size_t size;
};

// Ends with an entry whose path is nullptr.
extern const EmbeddedFile kEmbeddedFiles[];

// The file at exactly that path, or nullptr.
const EmbeddedFile* findEmbeddedFile(std::string_view path);

// The content type for a file name by its extension (any case); text types carry
// "; charset=utf-8". Unknown extensions give "application/octet-stream".
std::string_view contentTypeFor(std::string_view path);

}  // namespace api
