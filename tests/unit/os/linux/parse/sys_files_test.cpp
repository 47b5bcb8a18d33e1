// sysfs values: power supplies, processor facts, temperatures.
#include <gtest/gtest.h>

#include "os/linux/parse/cpu_facts.h"
#include "os/linux/parse/power_supply.h"

namespace {

using namespace os::lnx;
using os::lnx::PowerSupply;

// Builds a system-scope, present battery. energyNow and energyFull default to -1, and the cases
// use that value for a battery without energy readings, which makes powerStatusOf average
// capacities.
PowerSupply battery(const char* status, long long capacity, long long now = -1,
                    long long full = -1) {
  PowerSupply p;
  p.type = "Battery";
  p.scope = "System";
  p.status = status;
  p.present = 1;
  p.capacity = capacity;
  p.energyNow = now;
  p.energyFull = full;
  return p;
}

// An external supply sets only its type and online value; every other field keeps PowerSupply's
// default.
PowerSupply external(const char* type, int online) {
  PowerSupply p;
  p.type = type;
  p.online = online;
  return p;
}

TEST(PowerStatusOf, CombinesSupplies) {
  // A battery with device scope, such as the mouse's, and a battery with present set to 0 don't
  // count as the machine's battery.
  PowerSupply mouse = battery("Discharging", 10);
  mouse.scope = "Device";
  PowerSupply removed = battery("Unknown", 0);
  removed.present = 0;
  struct Case {
    const char* what;
    std::vector<PowerSupply> supplies;
    bool hasBattery, onBattery;
    int percent;
  };
  // percent is 255 when no battery counts or the charge is unknown. When any external supply is
  // listed, onBattery is true only if none of them is online, whatever the battery status says;
  // any nonzero online value, such as 2, counts. With no external supply listed, onBattery follows
  // a Discharging status.
  const Case cases[] = {
      {"desktop without supplies", {}, false, false, 255},
      {"desktop with a mouse battery", {mouse}, false, false, 255},
      {"battery not present", {removed, external("Mains", 1)}, false, false, 255},
      {"laptop unplugged", {battery("Discharging", 57), external("Mains", 0)}, true, true, 57},
      {"laptop plugged in", {battery("Charging", 57), external("Mains", 1)}, true, false, 57},
      {"plugged in but the battery says discharging",
       {battery("Discharging", 90), external("Mains", 1)},
       true,
       false,
       90},
      {"no mains supply listed, discharging", {battery("Discharging", 30)}, true, true, 30},
      {"no mains information, not discharging", {battery("Unknown", 30)}, true, false, 30},
      {"mains offline, status unknown",
       {battery("Unknown", 30), external("Mains", 0)},
       true,
       true,
       30},
      {"full but unplugged", {battery("Full", 100), external("Mains", 0)}, true, true, 100},
      {"usb-c supply online", {battery("Discharging", 30), external("USB", 1)}, true, false, 30},
      {"usb-pd online as 2", {battery("Discharging", 30), external("USB_PD", 2)}, true, false, 30},
      {"one of two supplies online",
       {battery("Charging", 90), external("Mains", 0), external("USB_PD", 1)},
       true,
       false,
       90},
      {"charge unknown", {battery("Unknown", -1)}, true, false, 255},
      {"capacity above 100 is 100", {battery("Full", 104)}, true, false, 100},
      {"two batteries without energy: rounded mean capacity",
       {battery("Discharging", 40), battery("Discharging", 61)},
       true,
       true,
       51},
      {"two batteries weighted by energy",
       {battery("Discharging", 100, 50, 50), battery("Discharging", 0, 0, 150),
        external("Mains", 0)},
       true,
       true,
       25},
      {"one battery without energy: mean capacity",
       {battery("Discharging", 100, 50, 50), battery("Discharging", 0, -1, 150)},
       true,
       true,
       50},
      {"energy above full is 100", {battery("Full", 99, 55, 50)}, true, false, 100},
  };
  // When every battery has energy readings, percent is the total energy now over the total full:
  // (50 + 0) / (50 + 150) = 25%. If any battery lacks them, capacities are averaged and rounded:
  // (40 + 61) / 2 = 50.5 gives 51, and (100 + 0) / 2 = 50. A capacity above 100 and energy above
  // full both cap at 100.
  for (const Case& c : cases) {
    os::PowerStatus st = os::lnx::powerStatusOf(c.supplies);
    // known is set in every case, including an empty supply list.
    EXPECT_TRUE(st.known) << c.what;
    EXPECT_EQ(st.hasBattery, c.hasBattery) << c.what;
    EXPECT_EQ(st.onBattery, c.onBattery) << c.what;
    EXPECT_EQ(st.percent, c.percent) << c.what;
  }
}

TEST(CpuFacts, ModelNameAndCores) {
  const char* x86 =
      "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD Ryzen 7 5800X 8-Core "
      "Processor\n"
      "physical id\t: 0\ncore id\t\t: 0\n\nprocessor\t: 1\nmodel name\t: AMD Ryzen 7 5800X 8-Core "
      "Processor\n"
      "physical id\t: 0\ncore id\t\t: 0\n\nprocessor\t: 2\nphysical id\t: 0\ncore id\t\t: 1\n\n"
      "processor\t: 3\nphysical id\t: 1\ncore id\t\t: 0\n";
  // The first "model name" line is used, since processors 2 and 3 have none. Physical cores are
  // the distinct (physical id, core id) pairs: (0,0) twice, (0,1) and (1,0) make 3.
  EXPECT_EQ(cpuModelName(x86), "AMD Ryzen 7 5800X 8-Core Processor");
  EXPECT_EQ(cpuinfoPhysicalCores(x86), 3);
  const char* arm =
      "processor\t: 0\nBogoMIPS\t: 108.00\n\nHardware\t: BCM2835\nModel\t\t: Raspberry Pi 4 Model "
      "B Rev 1.4\n";
  // Without a "model name" line, the "Model" line is taken. Without physical and core ids, the
  // core count is unknown.
  EXPECT_EQ(cpuModelName(arm), "Raspberry Pi 4 Model B Rev 1.4");
  EXPECT_EQ(cpuinfoPhysicalCores(arm), std::nullopt);
  EXPECT_EQ(cpuModelName(""), "");
}

TEST(CpuFacts, CpuLists) {
  // Ranges are inclusive, and a blank line gives an empty list. A reversed or open range, a letter
  // or an empty item makes the whole result nullopt.
  EXPECT_EQ(parseCpuList("0-3,8,10-11\n"), (std::vector<int>{0, 1, 2, 3, 8, 10, 11}));
  EXPECT_EQ(parseCpuList("0\n"), (std::vector<int>{0}));
  EXPECT_EQ(parseCpuList("\n"), (std::vector<int>{}));
  EXPECT_EQ(parseCpuList("3-1"), std::nullopt);
  EXPECT_EQ(parseCpuList("0-"), std::nullopt);
  EXPECT_EQ(parseCpuList("a"), std::nullopt);
  EXPECT_EQ(parseCpuList("0,,1"), std::nullopt);
  // The pairs repeat the x86 example, and the duplicate (0,0) is counted once.
  EXPECT_EQ(distinctCores({{0, 0}, {0, 0}, {0, 1}, {1, 0}}), 3);
}

TEST(CpuFacts, Numbers) {
  // The value is millidegrees divided by 1000; text with a decimal point is refused.
  EXPECT_EQ(parseMilliCelsius("45500\n"), 45.5);
  EXPECT_EQ(parseMilliCelsius("-2000\n"), -2.0);
  EXPECT_EQ(parseMilliCelsius(""), std::nullopt);
  EXPECT_EQ(parseMilliCelsius("45.5"), std::nullopt);
  EXPECT_EQ(parseSysfsNumber("3600000\n"), 3600000);
  EXPECT_EQ(parseSysfsNumber("<unsupported>\n"), std::nullopt);
  // Surrounding blanks and a minus sign are accepted. Trailing characters or text that isn't a
  // number give nullopt.
  EXPECT_EQ(parseSysfsNumber(" 0 "), 0);
  EXPECT_EQ(parseSysfsNumber("-3\n"), -3);
  EXPECT_EQ(parseSysfsNumber(""), std::nullopt);
  EXPECT_EQ(parseSysfsNumber("12x"), std::nullopt);
}

}  // namespace
