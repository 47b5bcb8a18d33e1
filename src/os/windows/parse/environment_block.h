#pragma once
// Environment blocks: "NAME=value" strings, each ended by a zero unit, the block by one
// more zero unit (GetEnvironmentStringsW, CreateProcessW with CREATE_UNICODE_ENVIRONMENT).
#include <string>
#include <string_view>
#include <vector>

namespace os::win {

// The entries of a block, in order, as UTF-8; reading stops at the empty entry or at the
// end of the given units. Entries whose name starts with "=" (the per-drive folders) are
// kept as they are.
std::vector<std::string> environmentEntries(std::u16string_view block);

// A block for a new process from entries in order: of two entries whose names are equal
// ignoring case, the later one is kept. The block is sorted by name ignoring case, as the
// system keeps its own. Entries without "=" or with an empty name are dropped.
std::u16string environmentBlock(const std::vector<std::string>& entries);

}  // namespace os::win
