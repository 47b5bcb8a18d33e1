/*
 * Tests the LM Studio model lister against sparse files in a scratch home. It checks which files
 * under the two model roots count as models and the order they come out in. It checks the size,
 * source, parameter count and quantisation read for each one. It also checks that folder links are
 * not followed while file links are.
 */
#include "ai/lm_studio.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "unit/os/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// A sparse file of the given size: real size, no disk used.
void sparse(const fs::path& p, uintmax_t size) {
  fs::create_directories(p.parent_path());
  // The empty file must exist before resize_file can extend it.
  std::ofstream(p).close();
  fs::resize_file(p, size);
}

std::vector<std::string> names(const std::vector<ai::LocalModel>& ms) {
  std::vector<std::string> out;
  for (const auto& m : ms) out.push_back(m.Name);
  return out;
}

TEST(LmStudio, ListsModelFilesOfBothRootsInWalkOrder) {
  ostest::ScratchFolder home;
  const fs::path first = fs::path(home / ".lmstudio") / "models";
  const fs::path second = fs::path(home / ".cache") / "lm-studio" / "models";
  sparse(first / "lmstudio-community" / "Meta-Llama-3.1-8B-Instruct-GGUF" /
             "Meta-Llama-3.1-8B-Instruct-Q4_K_M.gguf",
         4920733696);
  sparse(first / "a" / "Model.GGUF", 1000);
  sparse(first / "a" / "model-mmproj-f16.gguf", 600000000);  // a vision projector
  sparse(first / "a" / "notes.txt", 10);
  sparse(first / "a" / "noextension", 10);
  sparse(first / "b.gguf", 5);
  sparse(second / "z" / "Model.gguf", 7);  // also listed under the second root

  auto ms = ai::lmStudioModels(home / "");
  // The order follows names within the first root (a, b.gguf, lmstudio-community) and then the
  // second root. The projector, the .txt and the extensionless file are left out, and the
  // extension is dropped whatever its case.
  EXPECT_EQ(names(ms), (std::vector<std::string>{"Model", "b", "Meta-Llama-3.1-8B-Instruct-Q4_K_M",
                                                 "Model"}));
  ASSERT_EQ(ms.size(), 4u);
  EXPECT_EQ(ms[2].Bytes, 4920733696);
  EXPECT_EQ(ms[2].Source, "LM Studio");
  EXPECT_DOUBLE_EQ(ms[2].ParamsB, 8);
  EXPECT_EQ(ms[2].Quant, "Q4_K_M");
  // Model.GGUF carries no quantisation label in its name, so Quant stays empty.
  EXPECT_EQ(ms[0].Quant, "");
  EXPECT_EQ(ms[3].Bytes, 7);
}

TEST(LmStudio, MissingRootsGiveNothing) {
  ostest::ScratchFolder home;
  EXPECT_TRUE(ai::lmStudioModels(home / "").empty());
  EXPECT_TRUE(ai::lmStudioModels("").empty());
}

#ifndef _WIN32
TEST(LmStudio, FolderLinksAreNotFollowedAndUnreadableFoldersSkipped) {
  ostest::ScratchFolder home;
  const fs::path root = fs::path(home / ".lmstudio") / "models";
  sparse(root / "a" / "one-7B-Q8_0.gguf", 100);
  sparse(root / "c" / "two.gguf", 200);
  fs::create_directory_symlink(root, root / "a" / "loop");  // a folder link back up
  fs::create_symlink(root / "c" / "two.gguf", root / "c" / "linked.gguf");
  sparse(root / "locked" / "hidden.gguf", 300);
  fs::permissions(root / "locked", fs::perms::none);
  std::error_code ec;
  // Whether a folder with no permissions can still be read depends on the account running the
  // test, so this check decides if hidden belongs in the result.
  const bool canStillRead = fs::directory_iterator(root / "locked", ec) != fs::directory_iterator();

  auto ms = ai::lmStudioModels(home / "");
  // Permissions are given back before the expectations run, so the scratch folder can be removed
  // even if one of them fails.
  fs::permissions(root / "locked", fs::perms::owner_all);
  // loop points back at root; had it been followed, one-7B-Q8_0 and two would come out more than
  // once.
  std::vector<std::string> want = {"one-7B-Q8_0", "linked", "two"};
  if (canStillRead) want.push_back("hidden");  // running with rights to read anything
  EXPECT_EQ(names(ms), want);
  ASSERT_GE(ms.size(), 2u);
  EXPECT_EQ(ms[1].Bytes, 200);  // a file link lists the file it names
}
#endif

}  // namespace
