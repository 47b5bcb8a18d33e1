#pragma once
// Folders listed one at a time for the space map. A listing fills a buffer the caller
// reuses, so that a walk over millions of entries makes no call and no allocation per
// entry: one call per folder.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace os {

struct FolderEntries {
  struct File {
    uint32_t name = 0;  // offset of the name in names
    uint32_t nameLength = 0;
    int64_t size = 0;  // bytes a removal would free (see Folders)
  };
  struct Sub {
    uint32_t name = 0;
    uint32_t nameLength = 0;
  };
  std::string names;  // every name back to back
  std::vector<File> files;
  std::vector<Sub> folders;
  std::vector<char> scratch;  // the backend's own reusable buffer

  void clear() {
    names.clear();
    files.clear();
    folders.clear();
  }
  std::string_view nameOf(const File& f) const { return {names.data() + f.name, f.nameLength}; }
  std::string_view nameOf(const Sub& s) const { return {names.data() + s.name, s.nameLength}; }
  void addFile(std::string_view name, int64_t size) {
    files.push_back({uint32_t(names.size()), uint32_t(name.size()), size});
    names.append(name);
  }
  void addFolder(std::string_view name) {
    folders.push_back({uint32_t(names.size()), uint32_t(name.size())});
    names.append(name);
  }
};

class OpenFolder;

enum class ChildOpen {
  opened,     // the handle is set
  denied,     // it exists but cannot be opened
  leftOut,    // another volume, or it vanished: neither entered nor shown
};

// One folder of a walk, open for listing. Children are opened through their parent, so a
// walk never resolves a long path again and never leaves the tree it started in.
class OpenFolder {
 public:
  virtual ~OpenFolder() = default;
  // Lists the entries: regular files with their sizes and subfolders. Links, junctions
  // and other special entries (pipes, devices, sockets) are left out and never opened;
  // a file whose size cannot be read is left out. False when the folder cannot be listed.
  virtual bool list(FolderEntries& out) = 0;
  virtual ChildOpen openChild(std::string_view name, std::unique_ptr<OpenFolder>& child) = 0;
  // A deep walk keeps only a few folders open: suspend gives the system's handle back,
  // resume takes it again through a child that is still open, and is false when the
  // folder is no longer the child's parent (moved meanwhile).
  virtual void suspend() = 0;
  virtual bool resume(OpenFolder& child) = 0;
};

class Folders {
 public:
  virtual ~Folders() = default;
  // Starts a walk at path (a drive, a mount point or any folder). Null when it cannot be
  // opened. Every folder of one walk shares what the walk remembers (hard links already
  // counted, the volume it stays on).
  virtual std::unique_ptr<OpenFolder> openWalk(const std::string& path) = 0;
  // Whether something exists at path (links are not followed).
  virtual bool exists(const std::string& path) = 0;
  // How paths are written and compared here: '\\' and ignoring letter case on Windows,
  // '/' and exact on Linux.
  virtual char separator() const = 0;
  virtual bool ignoresCase() const = 0;
};

}  // namespace os
