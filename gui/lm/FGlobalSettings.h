// The global settings: four machine-wide switches kept in the settings file,
// read once per run. Managers change them (and the start-up script is
// restarted); everyone else sees them read-only, with the reason.
#pragma once

#include <array>
#include <cstdint>

#include "FDlgBase.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TForm_GlobalSettings : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_GlobalSettings(QWidget *parent = nullptr);
  ~TForm_GlobalSettings() override;

  // The four flags in table order: appleyWithoutRoot, displayProcess,
  // allowLocpop, autoRun; and whether they were read from the file yet.
  std::array<uint8_t, 4> Flags{};
  bool Loaded = false;

  QPlainTextEdit *Memo_Note;
  QCheckBox *CheckBox_users, *CheckBox_process, *CheckBox_HotKey, *CheckBox_AutoRun;
  QLabel *Label_ReadOnly; // why the settings cannot be changed (not a manager)
  QPushButton *Button_OK, *Button_Cancel, *Button_Help;

public slots:
  void FormShow();
  void Button_OKClick();
  void Button_CancelClick();
  void Button_HelpClick();

protected:
  void showEvent(QShowEvent *event) override;

private:
  std::array<QCheckBox *, 4> Boxes() const;
};

// The settings keys of the four flags, in table order.
extern const char *const GlobalSettingKeys[4];

// The program's instance (null until it exists).
extern TForm_GlobalSettings *Form_GlobalSettings;
