// Export: writes the chosen profiles, fetched from the daemon, into one
// archive file (common/archive.h).
#pragma once

#include <string>
#include <vector>

#include "FDlgBase.h"

class QFileDialog;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

class TForm_Export : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_Export(QWidget *parent = nullptr);
  ~TForm_Export() override;

  // Writes the archive of the checked profiles to file (also used once the
  // save dialog has given a file name). false after a message.
  bool ExportTo(const QString &file);
  // The checked profiles' stored name bytes, in list order.
  std::vector<std::string> CheckedNames() const;

  QPlainTextEdit *Memo_Tips;
  QListWidget *CLBox_Profiles;
  QPushButton *Button_OK, *Button_Cancel;
  // The save dialog, made on first use: a non-native dialog reads its
  // whole folder when it is made.
  QFileDialog *SaveDialog();

public slots:
  void FormShow();
  void CLBox_ProfilesClickCheck();
  void Button_OKClick();
  void Button_CancelClick();

protected:
  void showEvent(QShowEvent *event) override;

private:
  QFileDialog *m_saveDialog = nullptr;
};

// The program's instance (null until it exists).
extern TForm_Export *Form_Export;
