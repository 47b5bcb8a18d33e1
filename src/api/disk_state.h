#pragma once
// The disk section of the state document, from the disk records' published figures.
#include <map>
#include <optional>
#include <string>

#include "disk/drive.h"
#include "disk/speed_tester.h"
#include "monitor/drive_rate.h"
#include "settings/settings.h"
#include "util/clock.h"
#include "util/json.h"

namespace api {

struct DiskRecords;

util::json diskState(const DiskRecords& records);

// One drive of the section: its facts, its rates now, its place in the test queue, its
// last error and its stored result ("Jan 2" in the clock's local calendar).
util::json driveJson(const disk::Drive& d, const monitor::DriveRate* rate,
                     const disk::TesterState& tests, const app::SpeedResult* result,
                     const util::Clock& clock);

// "Jan 2": the month's abbreviation and the day.
std::string monthDay(const util::LocalTime& t);

}  // namespace api
