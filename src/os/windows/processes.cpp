// The process interface over the table and program-file queries.
#include "os/windows/factory.h"
#include "os/windows/process_queries.h"

namespace os::win {

namespace {

// Each call is passed straight on to the free functions in process_queries.h, with nothing cached.
class WinProcesses final : public Processes {
 public:
  bool readProcesses(std::vector<procRaw>& out) override { return readProcessTable(out); }
  std::string processPath(uint32_t pid, int64_t createTime) override {
    return processPathIfCreated(pid, createTime);
  }
  std::string versionString(const std::string& path, const std::string& field) override {
    return win::versionString(path, field);
  }
  std::optional<std::string> iconPNG(const std::string& path) override {
    return win::iconPNG(path);
  }
  // Process names from the table include the file extension.
  bool namesHaveExtensions() const override { return true; }
};

}  // namespace

std::unique_ptr<Processes> makeProcesses() { return std::make_unique<WinProcesses>(); }

}  // namespace os::win
