/*
 * Reads the radio state from files below the root and switches the radios by running loccli
 * through RunAsRoot. GetRfKillState is the common source: the rfkill class first, then the old
 * driver's rf_kill files. The presence, on and confirm checks build on it, while the Bluetooth
 * checks prefer the ACPI status file. A successful wireless switch also writes the rf setting. The
 * wireless name query is a replaceable function pointer.
 */
#include "URadio.h"

#include <algorithm>
#include <glob.h>
#include <sys/stat.h>
#include <vector>

#include "UMessage.h"
#include "UService.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/settings.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"

namespace {

const char *const kDriverDir = "/sys/bus/pci/drivers/ipw3945";
const char *const kBluetoothFile = "/proc/acpi/qbm/bluetooth";

std::string LibraryWirelessName() {
  // A zeroed buffer whose last byte is forced to 0 keeps the name terminated; a nonzero return
  // gives an empty name.
  char name[64] = {0};
  if (lm_get_wl(name) != 0) return {};
  name[sizeof name - 1] = 0;
  return name;
}

std::string (*g_wl_query)() = LibraryWirelessName;

bool IsDirectory(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first line of the Bluetooth status file that mentions "status" (at
// most max characters); false when there is none.
bool BluetoothStatusLine(std::string &line, size_t max) {
  std::string content;
  if (lm_read_file(lm_path(kBluetoothFile), content) != 0) return false;
  // Walks the lines by hand; the last line may lack its line end.
  size_t start = 0;
  while (start < content.size()) {
    size_t nl = content.find('\n', start);
    std::string l = content.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (l.find("status") != std::string::npos) {
      // Cut to max characters (127 in every caller here).
      line = l.substr(0, max);
      return true;
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return false;
}

} // namespace

std::string RadioToolCommand(const char *verb) {
  return lm_path_word(LM_DIR "/bin/loccli") + " " + verb;
}

void SetWirelessNameQuery(std::string (*query)()) {
  // A null pointer restores the library query.
  g_wl_query = query ? query : LibraryWirelessName;
}

int GetRfKillState() {
  // The kernel's rfkill class first (every current laptop); the old
  // driver's folder where it has no wireless radio.
  int rfkill = lm_rfkill_state("wlan");
  if (rfkill >= 0) return rfkill;
  const std::string dir = lm_path(kDriverDir);
  if (!IsDirectory(dir)) return -1;
  // The first character of the devices' rf_kill files, in name order.
  glob_t g;
  std::string pattern = dir + "/*/rf_kill";
  // Matches are sorted afterwards so the file chosen does not depend on directory order; with no
  // match the list stays empty.
  int rc = glob(pattern.c_str(), GLOB_NOSORT | GLOB_NOESCAPE, nullptr, &g);
  std::vector<std::string> files;
  if (rc == 0)
    for (size_t i = 0; i < g.gl_pathc; ++i)
      files.emplace_back(g.gl_pathv[i]);
  globfree(&g);
  std::sort(files.begin(), files.end());
  for (const std::string &f : files) {
    std::string content;
    if (lm_read_file(f, content) != 0 || content.empty()) continue;
    // Only the first readable, nonempty file counts: '0' to '3' is the state, any other character
    // 0; "2\n" gives 2.
    return content[0] >= '0' && content[0] <= '3' ? content[0] - '0' : 0;
  }
  // The folder exists but no file could be read: counted as on.
  return 0;
}

bool IsWirelessPresent(const ProfileStatus *status) {
  if (CurrentGuiProgram() != GuiProgram::Locpop) return GetRfKillState() >= 0;
  // In locpop, no interface name means no wireless, whatever the radio files say.
  if (g_wl_query().empty()) return false;
  if (status) {
    for (const AdapterStatus &a : status->adapters)
      if (a.Kind == 1 && a.Interface[0] != 0) return true;
  }
  return GetRfKillState() >= 0;
}

bool IsWirelessRadioOn(const ProfileStatus *status) {
  // A radio found only through the status has state -1, which also counts as on.
  return IsWirelessPresent(status) && GetRfKillState() <= 0;
}

bool ConfirmWirelessRadioOn() {
  // 2 or 3: the hardware switch, which software cannot change; 1: asks, then powers on; 0 or -1:
  // goes ahead.
  switch (GetRfKillState()) {
  case 2:
  case 3:
    ShowMessage("The hardware wireless radio switch must be in the on position to use the "
                "wireless radios!");
    return false;
  case 1:
    if (!AskYesNo("The wireless radio is off,do you want to power it on?", MsgKind::Warning))
      return false;
    SetWirelessRadioOn();
    return true;
  default:
    return true;
  }
}

bool IsBluetoothPresent() {
  std::string line;
  if (!BluetoothStatusLine(line, 127)) {
    // Without the ACPI file: the kernel's rfkill class knows, when it exists.
    if (IsDirectory(lm_path(LM_RFKILL_DIR))) return lm_rfkill_state("bluetooth") >= 0;
    // Neither the ACPI file nor the rfkill folder: counted as present.
    return true;
  }
  // A line such as "status: not supported" means absent.
  return line.find("not") == std::string::npos;
}

bool IsBluetoothEnabled() {
  // A wireless state of 2 or 3 (the hardware switch) also makes Bluetooth disabled.
  if (!IsBluetoothPresent() || GetRfKillState() >= 2) return false;
  std::string line;
  // Without the ACPI file, enabled only when the rfkill Bluetooth state is 0.
  if (!BluetoothStatusLine(line, 127)) return lm_rfkill_state("bluetooth") == 0;
  return line.find("enabled") != std::string::npos;
}

bool SetBluetoothOff() {
  // Returns true whatever RunAsRoot reports.
  RunAsRoot(RadioToolCommand("setbluetoothoff"));
  return true;
}

bool SetBluetoothOn() {
  RunAsRoot(RadioToolCommand("setbluetoothon"));
  return true;
}

int SetWirelessRadioOn() {
  if (!IsWirelessPresent(nullptr)) return 0;
  if (!RunAsRoot(RadioToolCommand("setradioon"))) return 0;
  // Recorded only after the tool ran; off records "1", as the software-off state is 1.
  WriteSetting(SettingFilePath(), KEY_RF, "0");
  return 1;
}

int SetWirelessRadioOff() {
  if (!IsWirelessPresent(nullptr)) return 0;
  if (!RunAsRoot(RadioToolCommand("setradiooff"))) return 0;
  WriteSetting(SettingFilePath(), KEY_RF, "1");
  return 1;
}
