#pragma once
// Autogroups: where the kernel's autogroup feature is on, every session's processes
// share one scheduling group, and a nice value only orders threads inside their group.
// A boost therefore also sets the nice value of the group. A group is shared (a whole
// session, with bystanders, its leader, or pid 1 of a namespace), so this keeps, per
// group, its value before any change and what each changed process wants of it; the
// group's value changes only while every process in it is a changed one and all of them
// want the same value. Otherwise, and once the last changed process is put back or has
// ended, the group has its old value.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "os/linux/parse/change_journal_text.h"
#include "os/linux/parse/sched_state.h"

namespace os::lnx {

class AutogroupKeeper {
 public:
  // switchPath holds "1" where autogroups are on (tests hand in a file of their own).
  explicit AutogroupKeeper(std::string switchPath);
  // Puts every changed group back.
  ~AutogroupKeeper();
  AutogroupKeeper(const AutogroupKeeper&) = delete;
  AutogroupKeeper& operator=(const AutogroupKeeper&) = delete;

  // The process's group follows the priority class it was given. Only done where the
  // change can surely be put back: with CAP_SYS_ADMIN (otherwise the kernel refuses
  // more than one change in a tenth of a second, so a restore could fail), and for a
  // negative value with the right to set it again.
  void join(pid_t pid, uint64_t startTime, uint32_t priorityClass, const NiceRights& rights);
  // The process no longer wants anything of its group.
  void leave(pid_t pid);
  // Forgets processes that ended and settles their groups.
  void prune();

  bool enabled() const;

  // Told a group's old value before the group is first changed (so that a run that ends
  // abruptly can be undone), and none once it has its old value again.
  std::function<void(uint64_t id, const std::optional<JournalGroup>& entry)> onRecord;

 private:
  struct Member {
    uint64_t startTime = 0;
    int wanted = 0;
  };
  struct Group {
    int original = 0;  // before the first change
    int current = 0;   // as last written
    std::map<pid_t, Member> members;
  };

  // Writes the strongest wish, or the original value when no member is left; drops the
  // group then. via is a process believed to be in the group.
  void settle(uint64_t id, pid_t via);
  bool writeNice(uint64_t id, pid_t via, int nice);

  // The value the group should have now (see the class comment).
  int valueFor(uint64_t id, const Group& g) const;

  std::string switchPath_;
  std::map<uint64_t, Group> groups_;
};

// The autogroup a process is in; none when autogroups are off or it is gone.
std::optional<Autogroup> readAutogroup(pid_t pid);

// At start-up: gives a group changed by a run that ended abruptly its old value, through
// the recorded process or, when that one is gone, any process still in the group. False
// when the group has ended or could not be written.
bool restoreGroupAfterCrash(uint64_t id, const JournalGroup& entry);

}  // namespace os::lnx
