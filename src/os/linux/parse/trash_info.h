#pragma once
// The freedesktop Trash's ".trashinfo" record of one trashed item.
#include <string>
#include <string_view>

namespace os::lnx {

// Bytes outside the unreserved set and "/" written as %XX (upper-case hex), so that a
// name with blanks, newlines or non-ASCII bytes stays on one line.
std::string percentEncodePath(std::string_view path);
// The record: "[Trash Info]", "Path=" the encoded path, "DeletionDate=" date (local
// time, "YYYY-MM-DDThh:mm:ss"), each on its own line.
std::string trashInfoText(std::string_view path, std::string_view date);
// "2026-12-17T09:05:00".
std::string trashDate(int year, int month, int day, int hour, int minute, int second);
// The name an item takes in the trash's files folder at the n-th try (n from 1): the
// name itself, then "name.2", "name.3" ...
std::string trashedName(std::string_view name, int n);
// The item's path relative to topdir for a trash on another drive ("/mnt/a/x" under
// "/mnt/a" is "a/x" ... "x"); the path itself when it is not under topdir.
std::string pathForTrash(std::string_view path, std::string_view topdir);

}  // namespace os::lnx
