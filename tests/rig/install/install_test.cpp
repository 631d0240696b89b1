// cmake --install into the rig's root, then the installed locd and lmctl
// run from there.
#include <sys/stat.h>
#include <unistd.h>

#include "support/rig.h"

namespace {

// Masks with 07777 to keep the permission, setuid, setgid and sticky bits; a failed stat gives
// 0xFFFF, which matches no expected mode, so a missing file fails its check instead of passing.
unsigned mode_of(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

class Install : public lmrig::RigTest {};

TEST_F(Install, InstalledDaemonStartsAndServes) {
  // DESTDIR puts every install destination under the rig's root rather than on the host.
  std::string env = "DESTDIR=" + rig.root();
  lmrig::Result r = lmrig::RunHost(
      {"env", env, "cmake", "--install", LM_BINARY_DIR}, 120);
  ASSERT_TRUE(r.ok()) << r.out;
  const std::string lm = "/opt/orvex/lm";
  struct Case {
    const char *path;
    unsigned mode;
  } modes[] = {
      {"/opt/orvex/lm/bin/locd", 0755},      {"/opt/orvex/lm/bin/lmctl", 0755},
      {"/opt/orvex/lm/location", 0700},      {"/opt/orvex/lm/cfg/setting.conf", 0664},
      {"/opt/orvex/lm/onscreen_lm.sh", 0755}, {"/opt/orvex/lm/cfg/get_wlconf.sh", 0755},
      {"/etc/systemd/system/locd.service", 0644},
      {"/usr/local/share/man/man1/lmctl.1", 0644},
      {"/usr/local/share/bash-completion/completions/lmctl", 0644},
  };
  for (const auto &c : modes) EXPECT_EQ(mode_of(rig.Path(c.path)), c.mode) << c.path;
  // lmctl is reached on PATH through a link to the installed program.
  char target[256] = {};
  // readlink writes no terminating NUL; the zeroed buffer and the size minus one leave one for the
  // string comparison.
  EXPECT_GT(readlink(rig.Path("/usr/local/bin/lmctl").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/opt/orvex/lm/bin/lmctl");
  std::string unit = lmrig::ReadFile(rig.Path("/etc/systemd/system/locd.service"));
  EXPECT_NE(unit.find("Type=simple"), std::string::npos);
  EXPECT_NE(unit.find("Restart=on-failure"), std::string::npos);

  lmrig::Process locd = rig.Start(rig.Path(lm + "/bin/locd"));
  // The lminited file under cfg is the sign that locd has finished starting.
  ASSERT_TRUE(lmrig::WaitUntil(
      [&] { return access(rig.Path(lm + "/cfg/lminited").c_str(), F_OK) == 0; }, 15000));
  // The && chain stops at the first failing step, so finding office in the output means make, save
  // and list all ran.
  r = rig.Run(rig.Path(lm + "/bin/lmctl") + " make office > /tmp/office.loc && " +
              rig.Path(lm + "/bin/lmctl") + " save /tmp/office.loc && " +
              rig.Path(lm + "/bin/lmctl") + " list");
  EXPECT_TRUE(r.ok()) << r.out;
  EXPECT_NE(r.out.find("office"), std::string::npos) << r.out;
  EXPECT_EQ(mode_of(rig.Path(lm + "/location/office.loc")), 0600u);
  rig.Stop(locd);
}

} // namespace
