// The wireless and Bluetooth radios: their state is read from the kernel's
// rfkill class (else the old wireless driver's rf_kill files and the ACPI
// Bluetooth status file), below LUMETRA_ROOT, and they are switched by the radio tool loccli with root
// rights through RunAsRoot (whose runner tests replace). The files are read
// in-process rather than through "cat"/"grep": the main window asks on
// every redraw, and a shell per question would stall the GUI thread.
#pragma once

#include <string>

#include "common/records.h"

// -1 no radio of this kind, 0 on, 1 off in software, 2 or 3 held off by the
// hardware switch. A wireless radio in the rfkill class decides (software
// block 1, plus 2 for the hardware block); otherwise, with the old driver's
// folder, the first character of its rf_kill files (anything else, or no
// file, counts as on); neither: -1.
int GetRfKillState();
// lm, lmback: GetRfKillState() >= 0 (the status is not looked at).
// locpop: false without a wireless interface name; else true when the status
// (if given) has a wireless adapter with an interface name, or when
// GetRfKillState() >= 0.
bool IsWirelessPresent(const ProfileStatus *status = nullptr);
bool IsWirelessRadioOn(const ProfileStatus *status = nullptr);
// Before an action that needs the radio: false (with a message) while the
// hardware switch holds it off; asks to power it on when it is off in
// software.
bool ConfirmWirelessRadioOn();
// From the first line of the Bluetooth status file that mentions "status":
// present unless it says "not"; enabled when it says "enabled" and the radios
// are not held off by the hardware switch. Without that file, the rfkill
// class: present when it has a Bluetooth radio, enabled when none is
// blocked (no rfkill class either: present, not enabled).
bool IsBluetoothPresent();
bool IsBluetoothEnabled();
bool SetBluetoothOff();
bool SetBluetoothOn();
// 1 done, 0 no wireless or not switched (refused or failed, and shown by
// RunAsRoot). Also records the radio state in the settings ("rf=") when done.
int SetWirelessRadioOn();
int SetWirelessRadioOff();

// The radio tool's command line (below LUMETRA_ROOT): loccli <verb>.
std::string RadioToolCommand(const char *verb);

// The wireless interface name as the network library reports it (tests may
// replace the query; an empty function restores lm_get_wl).
void SetWirelessNameQuery(std::string (*query)());
