// Import: reads an archive file (common/archive.h) and saves the chosen
// profiles into the daemon's store, replacing profiles of the same name or
// importing them under lengthened names.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "FDlgBase.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;
struct ArchiveContent;
struct LocationProfile;

class TForm_Import : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_Import(QWidget *parent = nullptr);
  ~TForm_Import() override;

  // The archive the main window chose. Reads it and, when it is a sound
  // archive, shows the window modally; true when the window ended with OK.
  // A file that cannot be read gives its message and false.
  bool Execute(const QString &fileName);

  // The archive's file name (set by the main window before showing).
  QString FileName;

  QPlainTextEdit *Memo_Tips;
  QListWidget *CLBox_Profiles;
  QWidget *PanelMulti;
  QRadioButton *RdBtn_Override, *RdBtn_Rename;
  QLineEdit *Edit_tail;
  QPushButton *Button_OK, *Button_Cancel;

public slots:
  // Reads the archive and lists its names; false (after the message) when
  // the window has nothing to show.
  bool FormShow();
  void UpdateControls();
  void Button_OKClick();
  void Button_CancelClick();

private:
  // Before anything is stored: the changes of what the incoming profiles
  // run and trust (VPN program, certificate and key files, proxy, firewall)
  // against the stored profiles they replace, and the user's Yes or No.
  // entry(k, name) gives the k-th incoming record and its final name (null
  // to skip it). True when nothing changes or the user said Yes.
  bool ConfirmChanges(size_t count,
                      const std::function<const LocationProfile *(size_t, std::string &)> &entry);

  std::unique_ptr<ArchiveContent> m_archive;
};

// The program's instance (null until it exists).
extern TForm_Import *Form_Import;
