/*
 * Builds the disk section from the scanner's state and largest files, plus one object per listed
 * drive that joins the monitor's rates, the tester's state and the stored speed results. The
 * clean-up keys are added last because they annotate the "largest" array built here.
 */
#include "api/disk_state.h"

#include <algorithm>

#include "api/disk_actions.h"
#include "api/disk_clean_actions.h"
#include "disk/list_drives.h"
#include "disk/map_json.h"

namespace api {

std::string monthDay(const util::LocalTime& t) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The month is clamped, so 0 reads "Jan" and 13 reads "Dec"; month 3, day 7 gives "Mar 7".
  const int m = std::clamp(t.month, 1, 12);
  return std::string(kMonths[m - 1]) + " " + std::to_string(t.day);
}

util::json driveJson(const disk::Drive& d, const monitor::DriveRate* rate,
                     const disk::TesterState& tests, const app::SpeedResult* result,
                     const util::Clock& clock) {
  // Sizes are divided by powers of two: a Total of 536870912000 gives a totalGB of 500. used is
  // the filled fraction, so Free 25 of Total 100 gives 0.75, and a Total of 0 gives 0 instead of
  // dividing.
  constexpr double kGiB = 1073741824.0, kMiB = 1048576.0;
  util::json j = {
      {"letter", d.Letter},
      {"label", d.Label},
      {"type", d.Type},
      {"fs", d.FS},
      {"system", d.IsSystem},
      {"totalGB", double(d.Total) / kGiB},
      {"freeGB", double(d.Free) / kGiB},
      {"used", d.Total ? 1.0 - double(d.Free) / double(d.Total) : 0.0},
      {"readMBs", rate ? rate->Read / kMiB : 0.0},
      {"writeMBs", rate ? rate->Write / kMiB : 0.0},
      {"queued", std::find(tests.queue.begin(), tests.queue.end(), d.Letter) != tests.queue.end()},
  };
  auto err = tests.lastErr.find(d.Letter);
  // An empty string when the drive has no recorded error.
  j["error"] = err == tests.lastErr.end() ? std::string() : err->second;
  // The "test" key is present only when a result is stored for the drive.
  if (result) {
    j["test"] = {{"writeMBs", result->WriteMBs},
                 {"readMBs", result->ReadMBs},
                 {"date", monthDay(clock.local(result->Date))}};
  }
  // An empty testing letter matches no drive, even one whose letter is empty.
  if (!tests.testing.empty() && tests.testing == d.Letter)
    j["testing"] = {{"phase", tests.phase}, {"progress", tests.progress}};
  return j;
}

util::json diskState(const DiskRecords& records) {
  util::json largest = util::json::array();
  // records.scan must be set; it is used without a check.
  for (const disk::MapNode& f : records.scan->largestFiles())
    largest.push_back({{"name", f.Name}, {"path", f.Path}, {"size", f.Size}});

  util::json drives = util::json::array();
  // Without drives or a tester the array stays empty.
  if (records.drives && records.speed) {
    const std::vector<disk::Drive> list = disk::listDrives(*records.drives);
    // The tester's state is taken once, so every drive is judged against the same snapshot.
    const disk::TesterState tests = records.speed->state();
    const std::map<std::string, monitor::DriveRate> rates =
        records.driveRates ? records.driveRates() : std::map<std::string, monitor::DriveRate>();
    const std::map<std::string, app::SpeedResult> results =
        records.speedResults ? records.speedResults() : std::map<std::string, app::SpeedResult>();
    for (const disk::Drive& d : list) {
      auto rate = rates.find(d.Letter);
      // Rates are looked up by letter, but results by resultKey().
      auto result = results.find(d.resultKey());
      drives.push_back(driveJson(d, rate == rates.end() ? nullptr : &rate->second, tests,
                                 result == results.end() ? nullptr : &result->second,
                                 *records.clock));
    }
  }
  util::json section = {{"scan", disk::toJson(records.scan->state())},
                        {"largest", std::move(largest)},
                        {"drives", std::move(drives)}};
  // Must follow "largest", which addCleanState marks with canTrash.
  addCleanState(section, records);
  return section;
}

}  // namespace api
