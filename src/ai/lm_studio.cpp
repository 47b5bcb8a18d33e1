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

void walk(const fs::path& folder, std::vector<LocalModel>& out, int depth) {
  // Deeper than any real library; a guard against pathological trees.
  if (depth > 64) return;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) {
              return a.path().filename() < b.path().filename();
            });
  for (const auto& e : entries) {
    std::error_code sec;
    // The entry itself, links not followed: a link to a folder is neither walked nor
    // listed; a link to a file is read as the file it names.
    fs::file_status own = e.symlink_status(sec);
    if (sec) continue;
    if (fs::is_directory(own)) {
      walk(e.path(), out, depth + 1);
      continue;
    }
    if (fs::is_symlink(own)) {
      fs::file_status target = e.status(sec);
      if (sec || fs::is_directory(target)) continue;
    }
    std::string file = util::pathText(e.path().filename());
    size_t dot = file.rfind('.');
    if (dot == std::string::npos) continue;
    if (lower(file.substr(dot)) != ".gguf") continue;
    if (lower(file).find("mmproj") != std::string::npos) continue;
    uintmax_t size = fs::file_size(e.path(), sec);
    if (sec) continue;
    LocalModel m;
    m.Name = file.substr(0, dot);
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
