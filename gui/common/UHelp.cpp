#include "UHelp.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "FHelpViewer.h"
#include "TExecService.h"
#include "UService.h"
#include "common/paths.h"
#include "libnetq/seams.h"

#define LM_HELP_DIR LM_DIR "/help"

std::string HelpDir() {
  return lm_path(LM_HELP_DIR);
}

namespace {
bool OnPath(const char *program) {
  return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

bool PageExists(const char *page) {
  return QFileInfo(QString::fromStdString(HelpDir() + "/" + page)).isFile();
}
} // namespace

std::string ContextHelpCommand(const char *page) {
  return "firefox -width 800 -height 600 " + lm_path_word(std::string(LM_HELP_DIR "/") + page);
}

THelpOpening ChooseHelpOpening(const char *page) {
  THelpOpening o;
  // A page that is not there: the index, which links to every page.
  if (!PageExists(page)) page = HelpPage::Index;
  if (!PageExists(page)) return o; // no help installed: the viewer says so
  o.File = HelpDir() + "/" + page;
  if (OnPath("firefox")) {
    o.Way = HelpWay::Firefox;
    o.Command = ContextHelpCommand(page);
  } else if (OnPath("xdg-open")) {
    o.Way = HelpWay::XdgOpen;
    o.Command = "xdg-open " + lm_path_word(std::string(LM_HELP_DIR "/") + page) + " &>/dev/null";
  }
  return o;
}

void ShowContextHelp(const char *page) {
  const THelpOpening o = ChooseHelpOpening(page);
  if (o.Way != HelpWay::Viewer) {
    RunInBackground(o.Command);
    return;
  }
  dprintf("ShowContextHelp: no browser, the help window shows %s\n",
          o.File.empty() ? "that no help is installed" : o.File.c_str());
  TForm_HelpViewer::Instance()->ShowPage(QString::fromStdString(o.File));
}

std::string ContextHelpCommand() {
  return ContextHelpCommand(HelpPage::Index);
}

void ShowContextHelp() {
  ShowContextHelp(HelpPage::Index);
}
