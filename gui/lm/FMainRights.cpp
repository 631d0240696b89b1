// The main window opened by a user who is not a manager: read-only, with one
// line saying why (docs/rights.md).
#include <QAction>
#include <QBoxLayout>
#include <QLabel>

#include "FMain.h"
#include "URights.h"

void TForm_Main::SetUpRights() {
  m_readOnly = !IsManager();
  Label_ReadOnly = new QLabel(ReadOnlyNote(), Body());
  Label_ReadOnly->setObjectName(QStringLiteral("Label_ReadOnly"));
  Label_ReadOnly->setStyleSheet(QStringLiteral(
      "QLabel { background: #fff4d6; border: 1px solid #e0c36c; border-radius: 3px; "
      "padding: 4px 8px; color: #5a4500; }"));
  if (auto *box = qobject_cast<QBoxLayout *>(Body()->layout()))
    box->insertWidget(0, Label_ReadOnly);
  Label_ReadOnly->setVisible(m_readOnly);
}

void TForm_Main::ApplyReadOnly() {
  if (!m_readOnly) return;
  // Everything that saves or imports profiles, changes the switching lists
  // or switches the radio. Connect and Disconnect stay: the daemon allows
  // them when "appleyWithoutRoot=true" and says so otherwise. The profile
  // manager stays too: it opens read-only, so the user can see the profiles.
  for (QAction *a : {Action_CreateProfile, Action_ImportProfiles, Action_AutoSwitchProfiles,
                     Action_EnableWireless, Action_DisableWireless})
    a->setEnabled(false);
}
