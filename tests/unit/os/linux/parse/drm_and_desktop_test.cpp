// DRM client fdinfo, desktop entries and the PCI id database.
#include <gtest/gtest.h>

#include "os/linux/parse/desktop_entry.h"
#include "os/linux/parse/drm_fdinfo.h"
#include "os/linux/parse/pci_ids.h"

namespace {

using namespace os::lnx;

// Keys without the drm- prefix are passed over; vram counts as dedicated and gtt as shared, KiB
// times 1024, while visible-vram adds nothing. Engines keep file order, the idle compute one
// included, with capacity 1 when none is given.
TEST(DrmFdinfo, Amdgpu) {
  DrmClient c;
  ASSERT_TRUE(parseDrmFdinfo(
      "pos:\t0\nflags:\t02100002\nmnt_id:\t24\nino:\t1057\ndrm-driver:\tamdgpu\n"
      "drm-pdev:\t0000:03:00.0\ndrm-client-id:\t42\ndrm-memory-vram:\t12345 KiB\n"
      "drm-memory-gtt:\t2048 KiB\ndrm-memory-cpu:\t0 KiB\namd-memory-visible-vram:\t0 KiB\n"
      "drm-engine-gfx:\t1234567 ns\ndrm-engine-compute:\t0 ns\ndrm-engine-enc_1:\t7 ns\n",
      c));
  EXPECT_EQ(c.driver, "amdgpu");
  EXPECT_EQ(c.pdev, "0000:03:00.0");
  EXPECT_EQ(c.clientId, 42u);
  EXPECT_EQ(c.dedicatedBytes, 12345ull * 1024);
  EXPECT_EQ(c.sharedBytes, 2048ull * 1024);
  ASSERT_EQ(c.engineCount, 3);
  EXPECT_EQ(c.engines[0].name, "gfx");
  EXPECT_EQ(c.engines[0].busyNs, 1234567u);
  EXPECT_EQ(c.engines[2].name, "enc_1");
  EXPECT_EQ(c.engines[2].capacity, 1u);
}

// With no drm-memory keys, resident sizes win over totals: dedicated is local0's 90 MiB plus
// local1's 10 MiB, shared is system0's 3 MiB; the capacity line sets video's capacity to 2.
TEST(DrmFdinfo, I915WithCapacityAndRegions) {
  DrmClient c;
  ASSERT_TRUE(parseDrmFdinfo(
      "drm-driver:\ti915\ndrm-pdev:\t0000:00:02.0\ndrm-client-id:\t7\n"
      "drm-total-system0:\t4 MiB\ndrm-resident-system0:\t3 MiB\ndrm-total-local0:\t100 MiB\n"
      "drm-resident-local0:\t90 MiB\ndrm-resident-local1:\t10 MiB\n"
      "drm-engine-render:\t1000 ns\ndrm-engine-capacity-video:\t2\ndrm-engine-video:\t500 ns\n",
      c));
  EXPECT_EQ(c.dedicatedBytes, 100ull << 20) << "resident wins over total; local0 + local1";
  EXPECT_EQ(c.sharedBytes, 3ull << 20);
  ASSERT_EQ(c.engineCount, 2);
  EXPECT_EQ(c.engines[1].name, "video");
  EXPECT_EQ(c.engines[1].capacity, 2u);
  EXPECT_EQ(c.engines[1].busyNs, 500u);
}

TEST(DrmFdinfo, NotAClientOrGarbage) {
  DrmClient c;
  // Without a numeric drm-client-id the text is not a client at all.
  EXPECT_FALSE(parseDrmFdinfo("pos:\t0\nflags:\t02\nmnt_id:\t15\nino:\t3\n", c)) << "a plain file";
  EXPECT_FALSE(parseDrmFdinfo("drm-client-id:\tabc\n", c));
  EXPECT_FALSE(parseDrmFdinfo("", c));
  // A space may stand in for the tab. None of these bad values, a word, a unit other than ns, the
  // PiB size, capacity 0 or a cut key, adds an engine or bytes, yet the client is still accepted.
  ASSERT_TRUE(
      parseDrmFdinfo("drm-client-id: 1\ndrm-engine-gfx: lots ns\ndrm-engine-x: 5 us\n"
                     "drm-memory-vram: 5 PiB\ndrm-engine-capacity-gfx: 0\ndrm-engine-",
                     c));
  EXPECT_EQ(c.engineCount, 0);
  EXPECT_EQ(c.dedicatedBytes, 0u);
  uint64_t b = 0;
  // A bare number is bytes; GiB shifts left by 30.
  EXPECT_TRUE(parseDrmSize("10", b));
  EXPECT_EQ(b, 10u);
  EXPECT_TRUE(parseDrmSize("3 GiB", b));
  EXPECT_EQ(b, 3ull << 30);
}

// Engines past kMaxEngines are dropped without failing the parse.
TEST(DrmFdinfo, ManyEnginesStopAtTheLimit) {
  std::string text = "drm-client-id: 9\n";
  for (int i = 0; i < 40; ++i) text += "drm-engine-e" + std::to_string(i) + ": 1 ns\n";
  DrmClient c;
  ASSERT_TRUE(parseDrmFdinfo(text, c));
  EXPECT_EQ(c.engineCount, DrmClient::kMaxEngines);
}

// Only the [Desktop Entry] group is read: Name[de] does not replace Name, the action group's Name
// and Exec are ignored, and exec holds the program without %u, with the trailing carriage return
// stripped.
TEST(DesktopEntry, MainGroupOnly) {
  DesktopEntry e = parseDesktopEntry(
      "# comment\n[Desktop Entry]\nType=Application\nName=Firefox ESR\nName[de]=Firefox\n"
      "Exec=/usr/lib/firefox-esr/firefox-esr %u\nTryExec=firefox-esr\nIcon=firefox-esr\r\n"
      "\n[Desktop Action new-window]\nName=New Window\nExec=firefox-esr --new-window\n");
  EXPECT_EQ(e.type, "Application");
  EXPECT_EQ(e.name, "Firefox ESR");
  EXPECT_EQ(e.exec, "/usr/lib/firefox-esr/firefox-esr");
  EXPECT_EQ(e.tryExec, "firefox-esr");
  EXPECT_EQ(e.icon, "firefox-esr");
  EXPECT_FALSE(e.noDisplay);
  EXPECT_FALSE(e.hidden);
  DesktopEntry h = parseDesktopEntry("[Desktop Entry]\nHidden=true\nNoDisplay=true\n");
  EXPECT_TRUE(h.hidden);
  EXPECT_TRUE(h.noDisplay);
  EXPECT_EQ(parseDesktopEntry("Name=Outside any group\n").name, "");
}

TEST(DesktopEntry, ExecProgram) {
  // The program is the first word once quotes and escapes are undone; an env prefix with its
  // options and NAME=value words is skipped, and a bare env, an unterminated quote or a lone field
  // code give nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"vim %F", "vim"},
      {"\"/opt/My App/run\" --flag %U", "/opt/My App/run"},
      {"\"/opt/quote\\\"d/app\"", "/opt/quote\"d/app"},
      {"env GDK_BACKEND=x11 FOO=1 /usr/bin/app %f", "/usr/bin/app"},
      {"/usr/bin/env -u X LANG=C app", "app"},
      {"env", ""},
      {"\"unterminated", ""},
      {"%u", ""},
      {"", ""},
      {"  spaced   %f", "spaced"},
  };
  for (auto [exec, prog] : cases) EXPECT_EQ(execProgram(exec), prog) << exec;
}

TEST(PciIds, Lookup) {
  // Vendor lines start at the margin, device lines after one tab and subsystem lines after two, so
  // 744c is found past a subsystem line and an unknown device keeps its vendor.
  const char* db =
      "# comment\n1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
      "\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n\t\t1002 0e3a  Radeon RX 6900 XT\n"
      "\t744c  Navi 31 [Radeon RX 7900 XT/7900 XTX]\n10de  NVIDIA Corporation\n"
      "\t2684  AD102 [GeForce RTX 4090]\nC 03  Display controller\n\t00  VGA compatible "
      "controller\n";
  PciNames n = lookupPciIds(db, 0x1002, 0x744c);
  EXPECT_EQ(n.vendor, "Advanced Micro Devices, Inc. [AMD/ATI]");
  EXPECT_EQ(n.device, "Navi 31 [Radeon RX 7900 XT/7900 XTX]");
  n = lookupPciIds(db, 0x10de, 0x2684);
  EXPECT_EQ(n.device, "AD102 [GeForce RTX 4090]");
  n = lookupPciIds(db, 0x10de, 0x9999);
  EXPECT_EQ(n.vendor, "NVIDIA Corporation");
  EXPECT_EQ(n.device, "");
  n = lookupPciIds(db, 0x8086, 0x1234);
  EXPECT_EQ(n.vendor, "");
  EXPECT_EQ(lookupPciIds("", 1, 2).vendor, "");
}

}  // namespace
