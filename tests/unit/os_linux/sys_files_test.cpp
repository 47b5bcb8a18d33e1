// sysfs values: power supplies, processor facts, temperatures.
#include <gtest/gtest.h>

#include "os/linux/parse/cpu_facts.h"
#include "os/linux/parse/power_uevent.h"

namespace {

using namespace os::linuxparse;

// Builds a battery with system scope. The -1 defaults leave the energy values unset, the same way
// parsing marks a bad value, which sends the two-battery case to mean capacity.
PowerSupply battery(const char* status, int capacity, long long now = -1, long long full = -1) {
  PowerSupply p;
  p.type = "Battery";
  p.scope = "System";
  p.status = status;
  p.capacity = capacity;
  p.energyNow = now;
  p.energyFull = full;
  return p;
}

// A mains supply with online set to 1 when plugged in and 0 when not.
PowerSupply mains(int online) {
  PowerSupply p;
  p.type = "Mains";
  p.online = online;
  return p;
}

// Each KEY=value line fills its field. An out-of-range capacity such as 250 and a non-numeric
// online value are both stored as -1, and a line with no '=' does not stop the parse.
TEST(PowerSupply, Uevent) {
  PowerSupply p = parsePowerSupplyUevent(
      "POWER_SUPPLY_NAME=BAT0\nPOWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Discharging\n"
      "POWER_SUPPLY_PRESENT=1\nPOWER_SUPPLY_CAPACITY=57\nPOWER_SUPPLY_ENERGY_NOW=28500000\n"
      "POWER_SUPPLY_ENERGY_FULL=50000000\nPOWER_SUPPLY_SCOPE=System\n");
  EXPECT_EQ(p.type, "Battery");
  EXPECT_EQ(p.status, "Discharging");
  EXPECT_EQ(p.capacity, 57);
  EXPECT_EQ(p.energyNow, 28500000);
  EXPECT_EQ(p.energyFull, 50000000);
  PowerSupply bad = parsePowerSupplyUevent("POWER_SUPPLY_CAPACITY=250\nPOWER_SUPPLY_ONLINE=x\ngarbage");
  EXPECT_EQ(bad.capacity, -1);
  EXPECT_EQ(bad.online, -1);
  EXPECT_EQ(parsePowerSupplyUevent("POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n").online, 1);
}

// A supply with Device scope does not count as the machine's battery. A percent of 255 marks an
// unknown charge. An online mains supply means not on battery even when the battery reports
// discharging. With no mains supply listed, a discharging battery means on battery. Full or
// Unknown status is not on battery.
TEST(PowerSupply, MachineStatus) {
  PowerSupply mouse = battery("Discharging", 10);
  mouse.scope = "Device";
  struct Case {
    const char* what;
    std::vector<PowerSupply> supplies;
    bool hasBattery, onBattery;
    int percent;
  };
  // Weighted case: energy now (50 + 0) over energy full (50 + 150) gives 50/200 = 25%, and the
  // capacities 100 and 0 are ignored. Without energy the capacities are averaged: (80 + 41) / 2 =
  // 60.5, expected as 61.
  const Case cases[] = {
      {"desktop without supplies", {}, false, false, 255},
      {"desktop with a mouse battery", {mouse}, false, false, 255},
      {"laptop unplugged", {battery("Discharging", 57), mains(0)}, true, true, 57},
      {"laptop plugged in", {battery("Charging", 57), mains(1)}, true, false, 57},
      {"plugged in but the battery says discharging", {battery("Discharging", 90), mains(1)}, true, false, 90},
      {"no mains supply listed", {battery("Discharging", 30)}, true, true, 30},
      {"full and idle", {battery("Full", 100), mains(0)}, true, false, 100},
      {"charge unknown", {battery("Unknown", -1)}, true, false, 255},
      {"two batteries weighted by energy",
       {battery("Discharging", 100, 50, 50), battery("Discharging", 0, 0, 150), mains(0)}, true, true, 25},
      {"two batteries without energy: mean capacity",
       {battery("Discharging", 80), battery("Discharging", 41)}, true, true, 61},
  };
  for (const Case& c : cases) {
    os::PowerStatus st = powerStatusFrom(c.supplies);
    // known is expected to be true for every list, including an empty one.
    EXPECT_TRUE(st.known) << c.what;
    EXPECT_EQ(st.hasBattery, c.hasBattery) << c.what;
    EXPECT_EQ(st.onBattery, c.onBattery) << c.what;
    EXPECT_EQ(st.percent, c.percent) << c.what;
  }
}

// cpuModelName takes the "model name" value and falls back to the "Model" line, giving empty text
// for empty input. Physical cores are the distinct (physical id, core id) pairs: (0,0) twice,
// (0,1) and (1,0) give 3. Input without those lines gives nullopt.
TEST(CpuFacts, ModelNameAndCores) {
  const char* x86 =
      "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD Ryzen 7 5800X 8-Core Processor\n"
      "physical id\t: 0\ncore id\t\t: 0\n\nprocessor\t: 1\nmodel name\t: AMD Ryzen 7 5800X 8-Core Processor\n"
      "physical id\t: 0\ncore id\t\t: 0\n\nprocessor\t: 2\nphysical id\t: 0\ncore id\t\t: 1\n\n"
      "processor\t: 3\nphysical id\t: 1\ncore id\t\t: 0\n";
  EXPECT_EQ(cpuModelName(x86), "AMD Ryzen 7 5800X 8-Core Processor");
  EXPECT_EQ(cpuinfoPhysicalCores(x86), 3);
  const char* arm = "processor\t: 0\nBogoMIPS\t: 108.00\n\nHardware\t: BCM2835\nModel\t\t: Raspberry Pi 4 Model B Rev 1.4\n";
  EXPECT_EQ(cpuModelName(arm), "Raspberry Pi 4 Model B Rev 1.4");
  EXPECT_EQ(cpuinfoPhysicalCores(arm), std::nullopt);
  EXPECT_EQ(cpuModelName(""), "");
}

// Comma-separated numbers and inclusive ranges expand in order; a trailing newline is ignored and
// a blank list gives an empty vector. A descending range, an open range, a non-number or an empty
// item makes the whole list nullopt.
TEST(CpuFacts, CpuLists) {
  EXPECT_EQ(parseCpuList("0-3,8,10-11\n"), (std::vector<int>{0, 1, 2, 3, 8, 10, 11}));
  EXPECT_EQ(parseCpuList("0\n"), (std::vector<int>{0}));
  EXPECT_EQ(parseCpuList("\n"), (std::vector<int>{}));
  EXPECT_EQ(parseCpuList("3-1"), std::nullopt);
  EXPECT_EQ(parseCpuList("0-"), std::nullopt);
  EXPECT_EQ(parseCpuList("a"), std::nullopt);
  EXPECT_EQ(parseCpuList("0,,1"), std::nullopt);
  // Duplicate pairs count once, so four pairs give 3.
  EXPECT_EQ(distinctCores({{0, 0}, {0, 0}, {0, 1}, {1, 0}}), 3);
}

// Millidegree text is divided by 1000, so 45500 gives 45.5, and negative values are allowed. A
// decimal point or empty text is refused. parseSysfsNumber refuses non-numeric text such as the
// unsupported marker.
TEST(CpuFacts, Numbers) {
  EXPECT_EQ(parseMilliCelsius("45500\n"), 45.5);
  EXPECT_EQ(parseMilliCelsius("-2000\n"), -2.0);
  EXPECT_EQ(parseMilliCelsius(""), std::nullopt);
  EXPECT_EQ(parseMilliCelsius("45.5"), std::nullopt);
  EXPECT_EQ(parseSysfsNumber("3600000\n"), 3600000);
  EXPECT_EQ(parseSysfsNumber("<unsupported>\n"), std::nullopt);
}

}  // namespace
