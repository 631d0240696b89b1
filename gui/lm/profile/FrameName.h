// The name page: the profile's name, whether it uses a VPN program and
// whether to capture the current system settings (wizard only).
// Wizard page 0; not an editor page.
#pragma once

#include <string>

#include "FrameInforBasic.h"

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;

class TFrame_Name : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_Name(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;

  QLabel *Label_Name, *Label_VPNTip, *Label_QuickSetup;
  QLineEdit *Edit_ProfileName;
  QCheckBox *ChkBx_VPN, *ChkBx_QuickSet;

  // Shows a stored name; its bytes are kept while the text is unchanged.
  void ShowName(const std::string &bytes);
  std::string ShownName;

public slots:
  void Edit_ProfileNameChange();
};

// The rules a new profile name follows, in the wizard (Next) and in the
// editor's copy mode (OK): the message refusing name, empty when it may be
// used. Not empty; no blank or control character at its start or end (one
// inside is fine); at most 127 bytes, the profile name field's room, so a
// name is never cut into another profile's name.
QString ProfileNameProblem(const QString &name);
