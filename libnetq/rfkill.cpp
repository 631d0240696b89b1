// Radio-kill state from the kernel's rfkill class: one folder per radio
// (/sys/class/rfkill/rfkill<N>) with its "type" (wlan, bluetooth, wwan, ...)
// and the blocks "soft" (switched off by software) and "hard" (held off by
// the hardware switch), each "0" or "1".
#include <dirent.h>

#include <cstring>
#include <string>

#include "common/fileutil.h"
#include "common/paths.h"
#include "libnetq/netq.h"

namespace {

// The first line of a small sysfs file, without its line break.
std::string first_line(const std::string &path) {
  std::string text;
  if (lm_read_file(path, text) != 0) return {};
  return text.substr(0, text.find('\n'));
}

} // namespace

extern "C" int lm_rfkill_state(const char *type) {
  if (!type) return -1;
  const std::string dir = lm_path(LM_RFKILL_DIR);
  DIR *d = opendir(dir.c_str());
  if (!d) return -1;
  int state = -1;
  while (dirent *e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string radio = dir + "/" + e->d_name;
    if (first_line(radio + "/type") != type) continue;
    if (state < 0) state = 0;
    // A radio of the kind that blocks makes the kind blocked: a laptop's
    // platform driver often has its own wlan switch beside the card's.
    if (first_line(radio + "/soft") == "1") state |= 1;
    if (first_line(radio + "/hard") == "1") state |= 2;
  }
  closedir(d);
  return state;
}
