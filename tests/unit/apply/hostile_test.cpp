// Hostile interface names and DNS search domains run through a real shell
// (with stand-ins for every tool, and no system tool reachable): every
// program gets the value as one argument, and nothing else runs.
#include <sys/stat.h>
#include <unistd.h>

#include "apply_fixture.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "daemon/eth_apply.h"
#include "daemon/state.h"
#include "libnetq/seams.h"

namespace {

using Hostile = ApplyTest;

const char *kMarker = "/tmp/lmpwn";

const std::vector<std::string> kValues = {
    "$(touch /tmp/lmpwn)",    "`touch /tmp/lmpwn`",      "x;touch /tmp/lmpwn",
    "x' ;touch /tmp/lmpwn;'", "x\";touch /tmp/lmpwn;\"", "x\\';touch /tmp/lmpwn",
    "x\ntouch /tmp/lmpwn",    "x&&touch /tmp/lmpwn|",    "x >/tmp/lmpwn",
    "`;touch /tmp/lmpwn;`",
};

} // namespace

TEST_F(Hostile, ValuesStayOneArgument) {
  const std::string log = sb->path("/standins.log");
  const std::string tool = "#!/bin/bash\n{ printf '%s' \"${0##*/}\"; for a in \"$@\"; do printf ' "
                           "[%s]' \"$a\"; done; printf '\\n'; } >> '" +
                           log + "'\n";
  for (const char *t :
       {"/bin/killall", "/bin/route", "/bin/modify_resolvconf", "/sbin/ifconfig", "/sbin/dhcpcd"})
    sb->write(t, tool, 0755);
  sb->write("/bin/touch", "#!/bin/bash\n: > /tmp/lmpwn\n", 0755);
  // Only the stand-ins are reachable from the shell.
  const std::string path_line = "PATH=" + shell_quote(sb->path("/bin")) + "\n";
  lm_set_cmd_runner([&](const std::string &l) { return lm_real_run(path_line + l); });
  unlink(kMarker);
  // An address to clear, and a dhcpcd manager to ask: every stop line runs.
  lm_set_addr_reader([](const char *) { return true; });
  fake_proc({500, "dhcpcd", {"dhcpcd", "-q", "-b"}});

  for (const auto &v : kValues) {
    SCOPED_TRACE(v);
    unlink(log.c_str());
    ASSERT_LT(v.size(), sizeof eth_id);
    lm_set_text(eth_id, sizeof eth_id, v);
    LocationProfile p = profile("x", LINK_ETHERNET, false);
    p.DnsSuffixCount = 2;
    lm_set_text(p.DnsSuffixes[0], "corp.example");
    lm_set_text(p.DnsSuffixes[1], v);
    do_stop_eth();
    lm_ip_config(eth_id, &p);
    lm_set_dns_config(&p);
    std::string got;
    lm_read_file(log, got);
    const std::string a = "[" + v + "]";
    EXPECT_EQ(got, "dhcpcd [-x] " + a + "\nifconfig " + a + " [0.0.0.0]\nifconfig " + a +
                       " [up]\nifconfig " + a + " [10.0.0.5]\nifconfig " + a +
                       " [netmask] [255.255.255.0]\nroute [add] "
                       "[default] [gw] [10.0.0.1] " +
                       a +
                       "\nmodify_resolvconf [modify] [-s] [dhcpcd] [-p] [ventro_lm_daemon] [-t] "
                       "[lm_tarquil] [-l] [corp.example " +
                       v + "]\n");
    struct stat st;
    EXPECT_NE(stat(kMarker, &st), 0) << "an injected command ran";
    unlink(kMarker);
  }
  lm_set_addr_reader(nullptr);
}
