#pragma once
// NVIDIA's management library, loaded at run time when the driver installed it. Without
// it every call reports nothing.
#include <cstdint>
#include <string>
#include <vector>

namespace os::lnx {

class Nvml {
 public:
  struct Device {
    std::string busId;  // "0000:01:00.0", the form sysfs uses
    std::string name;
    uint64_t memoryTotal = 0;
    void* handle = nullptr;
    uint64_t lastSampleUs = 0;  // the newest engine sample already taken
  };
  struct ProcessUse {
    uint32_t pid = 0;
    uint64_t memory = 0;  // bytes of the card's memory
    double percent = -1;  // graphics engine use, -1 when not sampled
  };

  // Loads library and initialises it; false (and nothing loaded) when either fails.
  bool load(const std::string& library);
  ~Nvml();

  bool loaded() const { return lib_ != nullptr; }
  const std::vector<Device>& devices() const { return devices_; }
  // Memory in use on device i, bytes; false when it can't be asked.
  bool memoryUsed(size_t i, uint64_t& used);
  // The processes using device i with their memory and engine use. Storage is reused.
  void processes(size_t i, std::vector<ProcessUse>& out);

 private:
  struct Api;
  void* lib_ = nullptr;
  Api* api_ = nullptr;
  std::vector<Device> devices_;
};

// "00000000:01:00.0" (NVML's eight-digit domain) → "0000:01:00.0", lower case.
std::string sysfsBusId(const std::string& nvmlBusId);

}  // namespace os::lnx
