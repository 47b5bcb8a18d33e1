#include "ai/lm_studio.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ai/model_fit.h"
#include "util/paths.h"

namespace ai {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

bool endsWithGguf(const std::string& file) {
  static constexpr char kExt[] = ".gguf";
  constexpr size_t n = sizeof(kExt) - 1;
  if (file.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = file[file.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != kExt[i]) return false;
  }
  return true;
}

void walk(const fs::path& folder, std::vector<LocalModel>& out, int depth) {
  // Deeper than any real library; a guard against pathological trees.
  if (depth > 64) return;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    entries.push_back(std::move(*it));
  }
  // Entries of one folder share everything up to their names, so their whole paths sort as
  // their names do; comparing the texts spares splitting each path into parts.
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) {
              return a.path().native() < b.path().native();
            });
  for (const auto& e : entries) {
    std::error_code sec;
    // The entry itself, links not followed, from the type the folder listing gave (no stat
    // on file systems that report it): a link to a folder is neither walked nor listed; a
    // link to a file is read as the file it names.
    const bool link = e.is_symlink(sec);
    if (sec) continue;
    if (!link) {
      const bool folderEntry = e.is_directory(sec);
      if (sec) continue;
      if (folderEntry) {
        walk(e.path(), out, depth + 1);
        continue;
      }
    }
    // The name decides before anything is read from the disk.
    std::string file = util::pathText(e.path().filename());
    if (!endsWithGguf(file) || lower(file).find("mmproj") != std::string::npos) continue;
    if (link && fs::is_directory(e.status(sec))) continue;
    if (sec) continue;
    uintmax_t size = fs::file_size(e.path(), sec);
    if (sec) continue;
    LocalModel m;
    m.Name = file.substr(0, file.size() - 5);
    m.Source = "LM Studio";
    m.Bytes = int64_t(size);
    m.ParamsB = paramsFromName(m.Name);
    m.Quant = quantFromName(m.Name);
    out.push_back(std::move(m));
  }
}

}  // namespace

std::vector<LocalModel> lmStudioModels(const std::string& home) {
  std::vector<LocalModel> out;
  if (home.empty()) return out;
  const fs::path base = util::fsPath(home);
  for (const fs::path& root : {base / ".lmstudio" / "models", base / ".cache" / "lm-studio" / "models"}) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    walk(root, out, 0);
  }
  return out;
}

}  // namespace ai
