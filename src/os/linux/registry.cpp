// Linux: registry values kept in registry.json, replaced atomically on every change.
#include "os/linux/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "os/basics.h"
#include "os/linux/factory.h"
#include "os/linux/fd.h"
#include "util/json.h"
#include "util/paths.h"
#include "util/strings.h"

namespace os::lnx {

namespace {

using util::json;

// One lock for the whole process: flock alone would also serialise threads, but only
// across separate open files; this keeps a read from seeing a half-done change here.
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}

std::string keyName(RegRoot root, const std::string& path) {
  return std::string(root == RegRoot::LocalMachine ? "HKLM\\" : "HKCU\\") + path;
}

std::string folderOf(const std::string& file) {
  auto slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// The file's object; an unreadable, corrupt or non-object file counts as empty and is
// overwritten by the next change.
json readAll(const std::string& file) {
  std::string text;
  if (!util::readFile(file, text)) return json::object();
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return json::object();
  return doc;
}

// The member of obj whose name equals name without regard to ASCII case.
json::iterator findNoCase(json& obj, const std::string& name) {
  auto exact = obj.find(name);
  if (exact != obj.end()) return exact;
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (util::iequals(it.key(), name)) return it;
  return obj.end();
}

const json* lookup(json& doc, RegRoot root, const std::string& path, const std::string& name) {
  auto key = findNoCase(doc, keyName(root, path));
  if (key == doc.end() || !key->is_object()) return nullptr;
  auto value = findNoCase(*key, name);
  if (value == key->end()) return nullptr;
  return &*value;
}

// Creates the missing folders of path with mode 0700, as the XDG rules ask for the
// user's own data folders.
bool makeFolders(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent = folderOf(folder);
  if (parent != folder && !makeFolders(parent)) return false;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Holds the lock file that orders read-change-write cycles between processes.
class FileLock {
 public:
  explicit FileLock(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (!fd_.valid()) return;
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        fd_.reset();
        return;
      }
    }
  }
  bool held() const { return fd_.valid(); }

 private:
  UniqueFd fd_;
};

bool writeAll(const std::string& file, const json& doc) {
  std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  return os::replaceFileContents(file, file + ".tmp", text);
}

// Runs change on the file's current content under both locks and writes the result
// when change returns true.
template <typename Change>
bool changeFile(const std::string& file, bool createFolder, Change change) {
  std::lock_guard lock(registryMutex());
  std::string folder = folderOf(file);
  if (createFolder) {
    if (!makeFolders(folder)) return false;
  } else {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return true;  // nothing stored, nothing to change
  }
  FileLock fileLock(file + ".lock");
  if (!fileLock.held()) return false;
  json doc = readAll(file);
  if (!change(doc)) return true;
  return writeAll(file, doc);
}

}  // namespace

std::string defaultRegistryFile() { return os::roamingDataBase() + "/Quorvane/registry.json"; }

FileRegistry::FileRegistry(std::string file) : file_(std::move(file)) {}

std::optional<std::string> FileRegistry::getString(RegRoot root, const std::string& path,
                                                   const std::string& name) {
  std::lock_guard lock(registryMutex());
  json doc = readAll(file_);
  const json* v = lookup(doc, root, path, name);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<uint64_t> FileRegistry::getNumber(RegRoot root, const std::string& path,
                                                const std::string& name) {
  std::lock_guard lock(registryMutex());
  json doc = readAll(file_);
  const json* v = lookup(doc, root, path, name);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  if (v->is_number_integer() && v->get<int64_t>() >= 0) return uint64_t(v->get<int64_t>());
  return std::nullopt;
}

bool FileRegistry::setString(RegRoot root, const std::string& path, const std::string& name,
                             const std::string& value) {
  return changeFile(file_, true, [&](json& doc) {
    auto key = findNoCase(doc, keyName(root, path));
    if (key == doc.end()) {
      doc[keyName(root, path)] = json::object();
      key = doc.find(keyName(root, path));
    } else if (!key->is_object()) {
      *key = json::object();
    }
    auto existing = findNoCase(*key, name);
    if (existing != key->end()) *existing = value;
    else (*key)[name] = value;
    return true;
  });
}

void FileRegistry::remove(RegRoot root, const std::string& path, const std::string& name) {
  changeFile(file_, false, [&](json& doc) {
    auto key = findNoCase(doc, keyName(root, path));
    if (key == doc.end() || !key->is_object()) return false;
    auto value = findNoCase(*key, name);
    if (value == key->end()) return false;
    key->erase(value);
    if (key->empty()) doc.erase(key);
    return true;
  });
}

std::unique_ptr<Registry> makeRegistry() { return std::make_unique<FileRegistry>(); }

}  // namespace os::lnx
