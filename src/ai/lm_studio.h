#pragma once
// The model files LM Studio keeps in the user's home folder.
#include <string>
#include <vector>

#include "ai/local_model.h"

namespace ai {

// Walks home/.lmstudio/models, then home/.cache/lm-studio/models, entries of each folder
// in name order, and lists every ".gguf" file (any case) whose name holds no "mmproj".
// Folder links are not followed, so a link loop cannot hold the walk; folders and files
// that cannot be read are skipped.
std::vector<LocalModel> lmStudioModels(const std::string& home);

}  // namespace ai
