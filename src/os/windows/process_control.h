#pragma once
// Windows: priority classes and efficiency mode (EcoQoS) of other processes, and the
// process that owns the foreground window.
#include <mutex>
#include <string>

#include "os/process_control.h"
#include "os/windows/parse/change_record.h"

namespace os::win {

// The file in the record folder.
inline constexpr const char* kChangeRecordFile = "changes";

// The saved state is the priority class itself. A process is named by its pid and
// checked against its creation time through the handle that is then changed, so a pid
// reused in between is never touched.
//
// A call with efficiency On or Off is a change: before the first change of a process its
// class is written to the record (in recordFolder) with the class to be set; without a
// record, no change. A call with Efficiency::Default puts a process back and takes it out
// of the record. restoreAfterCrash at the next start puts back what is left in the record
// (see crashReplay) and removes it. An empty recordFolder keeps no record.
class WindowsProcessControl final : public ProcessControl {
 public:
  explicit WindowsProcessControl(std::string recordFolder = {});

  std::optional<uint32_t> getPriority(uint32_t pid, int64_t createTime = 0) override;
  bool setPriority(uint32_t pid, uint32_t priority, Efficiency efficiency,
                   int64_t createTime = 0) override;
  bool isRaised(uint32_t saved) override;
  std::string raiseRefusedText() override;
  int restoreAfterCrash() override;
  uint32_t desktopSession() override;
  uint32_t foregroundPID() override;

 private:
  // Replaces the file with record_ (removes it when empty); false when it can't be.
  bool writeRecord();
  std::string recordPath() const;

  std::string folder_;
  std::mutex mu_;  // guards record_ and the file; the calls may come from any task
  ChangeRecord record_;
};

// The program's record folder: "Quorvane" in the local data folder.
std::string defaultChangeRecordFolder();

}  // namespace os::win
