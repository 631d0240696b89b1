// The help: one HTML page per window in the help folder
// (/opt/orvex/lm/help), and an index page, ContextHelp.htm, with the common
// tasks. Every Help button and menu entry opens its window's page through
// ShowContextHelp.
#pragma once

#include <string>

// The pages (file names in the help folder).
namespace HelpPage {
inline constexpr const char *Index = "ContextHelp.htm";
inline constexpr const char *Main = "main.htm";
inline constexpr const char *ProfileManager = "profile-manager.htm";
inline constexpr const char *Wizard = "new-profile.htm";
inline constexpr const char *Editor = "profile-editor.htm";
inline constexpr const char *AutoSwitch = "switching.htm";
inline constexpr const char *GlobalSettings = "global-settings.htm";
inline constexpr const char *FirstWindow = "welcome.htm";
inline constexpr const char *FindWireless = "find-wireless.htm";
} // namespace HelpPage

// The help folder below LUMETRA_ROOT.
std::string HelpDir();

// How a page is opened: the browser command line when "firefox" is on PATH,
// else "xdg-open" (the desktop's browser) when it is, else the page is shown
// in the program's own help window (TForm_HelpViewer).
enum class HelpWay { Firefox, XdgOpen, Viewer };
struct THelpOpening {
  HelpWay Way = HelpWay::Viewer;
  std::string File;    // the page's file below the root (the index when the
                       // page is missing; empty when the index is missing too)
  std::string Command; // the command line (empty for the viewer)
};
THelpOpening ChooseHelpOpening(const char *page);

// The browser command line for a page: "firefox -width 800 -height 600 "
// followed by the page's path as one shell word.
// (ContextHelpCommand() of UService.h: the index's.)
std::string ContextHelpCommand(const char *page);

// Opens the page: a command runs in the background (RunInBackground: one at a
// time, a request while one runs is dropped); the viewer is shown at once.
// (ShowContextHelp() of UService.h opens the index.)
void ShowContextHelp(const char *page);
