// The descriptor-based tree walk used to count and empty folders: every entry visited
// once however deep the tree, each folder reported after its contents, and a folder moved
// away mid-walk never leads the walk out of the tree it started in.
#include "os/linux/tree_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

#include "os/linux/fd.h"
#include "unit/os/linux/linux_test_support.h"

namespace {

using linuxtest::TempFolder;
using os::lnx::UniqueFd;

void makeFile(int dir, const char* name) {
  const int fd = ::openat(dir, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
}

// A chain of depth folders "d" below base, made through descriptors (its path is far
// longer than one system call takes). Each level holds a file "f" and, with sideLeaves, a
// folder "z" (listed after "d" or before it) holding one file, so that folders put aside
// mid-listing still have entries to visit when the walk comes back up.
void makeChain(const std::string& base, int depth, bool sideLeaves) {
  UniqueFd fd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(fd.valid());
  for (int i = 0; i < depth; ++i) {
    makeFile(fd.get(), "f");
    if (sideLeaves) {
      ASSERT_EQ(::mkdirat(fd.get(), "z", 0755), 0);
      UniqueFd z(::openat(fd.get(), "z", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      ASSERT_TRUE(z.valid());
      makeFile(z.get(), "leaf");
    }
    ASSERT_EQ(::mkdirat(fd.get(), "d", 0755), 0);
    fd = UniqueFd(::openat(fd.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
  }
  makeFile(fd.get(), "bottom");
}

struct Tally {
  std::map<std::string, int> entries;  // by name
  std::map<std::string, int> folders;  // afterFolder, by name
  int deepest = 0;
};

os::lnx::TreeVisitor counting(Tally& t) {
  os::lnx::TreeVisitor v;
  v.enter = [&t](int, const char*, const struct stat&, int depth) {
    t.deepest = std::max(t.deepest, depth);
    return true;
  };
  v.entry = [&t](int, const char* name, const struct stat&) { ++t.entries[name]; };
  v.afterFolder = [&t](int, const char* name) { ++t.folders[name]; };
  return v;
}

os::lnx::TreeVisitor emptying() {
  os::lnx::TreeVisitor v;
  v.entry = [](int parent, const char* name, const struct stat&) { ::unlinkat(parent, name, 0); };
  v.afterFolder = [](int parent, const char* name) { ::unlinkat(parent, name, AT_REMOVEDIR); };
  return v;
}

std::set<std::string> namesIn(const std::string& path) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path))
    names.insert(e.path().filename().string());
  return names;
}

TEST(TreeWalk, VisitsEveryEntryOnceAndEmptiesTreesOfAnyDepth) {
  struct Case {
    int depth;
    bool sideLeaves;
  };
  // 10,000 levels is far past what a walk keeping every level open could hold; the side
  // folders make every level be left and come back to with names still to visit.
  for (const Case c : {Case{3, true}, Case{200, true}, Case{10000, false}}) {
    SCOPED_TRACE("depth " + std::to_string(c.depth));
    TempFolder t;
    makeChain(t.path(), c.depth, c.sideLeaves);
    UniqueFd root(::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root.valid());

    Tally tally;
    EXPECT_TRUE(os::lnx::walkTree(root.get(), counting(tally)));
    EXPECT_EQ(tally.entries.size(), c.sideLeaves ? 3u : 2u);
    EXPECT_EQ(tally.deepest, c.depth);
    EXPECT_EQ(tally.entries["f"], c.depth);
    EXPECT_EQ(tally.entries["bottom"], 1);
    EXPECT_EQ(tally.entries["leaf"], c.sideLeaves ? c.depth : 0);
    EXPECT_EQ(tally.folders["d"], c.depth);
    EXPECT_EQ(tally.folders["z"], c.sideLeaves ? c.depth : 0);

    EXPECT_TRUE(os::lnx::walkTree(root.get(), emptying()));
    EXPECT_TRUE(namesIn(t.path()).empty());
  }
}

TEST(TreeWalk, AFolderMovedAwayMidWalkEndsItWithoutLeavingTheTree) {
  TempFolder t;
  const int depth = 100;
  makeChain(t.path(), depth, false);
  UniqueFd root(::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(root.valid());

  // At the bottom, "d/d" moves up out of its parent: the walk's way back up from it leads
  // to the root, not to the folder it came through.
  bool moved = false;
  os::lnx::TreeVisitor v = emptying();
  v.entry = [&](int parent, const char* name, const struct stat&) {
    if (std::string(name) == "bottom")
      moved = ::rename((t / "d/d").c_str(), (t / "away").c_str()) == 0;
    ::unlinkat(parent, name, 0);
  };
  EXPECT_FALSE(os::lnx::walkTree(root.get(), v));
  EXPECT_TRUE(moved);
  // Emptied below the move; the folder it came through stays (a walk gone astray would
  // take the root for it, and remove it or the root's own files).
  const std::set<std::string> top = namesIn(t.path());
  EXPECT_EQ(top.count("d"), 1u);
  EXPECT_EQ(top.count("away"), 1u);
  EXPECT_TRUE(namesIn(t / "away").empty());
}

}  // namespace
