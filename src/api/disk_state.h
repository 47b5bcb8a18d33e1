#pragma once
// The disk section of the state document, from the disk records' published figures.
#include "util/json.h"

namespace api {

struct DiskRecords;

util::json diskState(const DiskRecords& records);

}  // namespace api
