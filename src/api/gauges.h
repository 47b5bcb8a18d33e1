#pragma once
// The five gauges at the head of the Boost tab: processor, memory, disk, graphics and
// temperature, each with its short detail line.
#include <string>

#include "boost/app_group.h"
#include "monitor/hardware.h"
#include "monitor/system_stats.h"
#include "os/basics.h"
#include "util/json.h"

namespace app {
class App;
struct StateSnapshot;
}

namespace api {

struct Server;

// Sizes are counted in powers of two and written with the SI letters.
inline constexpr double kBytesToGB = 9.313225746154785e-10;  // 2^-30
inline constexpr double kBytesToMB = 9.5367431640625e-7;     // 2^-20

// Windows' memory load (percent) from which the memory gauge warns.
inline constexpr uint32_t kMemWarnLoad = 90;

// The gauges from one sample. target is the Boost target, or null; heatLimitC the global
// heat limit; systemDrive its name ("C:", "/"); terms name the system in the help text.
util::json gaugesFrom(const monitor::SystemStats& s, const monitor::Hardware& hw,
                      const boosting::AppGroup* target, double heatLimitC,
                      const std::string& systemDrive, const os::Terms& terms);

// The gauges of a published snapshot of the App record; needs no lock.
util::json gauges(Server& server, const app::App& a, const app::StateSnapshot& snap);

// The adapter with the most dedicated memory (the first of equals); null when there is none.
const monitor::GPUInfo* mainAdapter(const monitor::Hardware& hw);

}  // namespace api
