// The profile manager: lists the location profiles that the daemon holds
// (the main window's cached list) and creates, edits, copies and deletes
// them. Creating and editing are the wizard's and the editor's work; the
// window opens them and refreshes its list afterwards.
#pragma once

#include <QIcon>
#include <QList>
#include <functional>
#include <string>

#include "FBasic.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// What Edit and Copy ask of the profile editor.
struct TEditorOpening {
  QString Caption; // "Modify profile" or "Copy profile"
  std::string Name; // the stored name bytes of the profile the editor loads
  bool CopyMode = false;
  std::string ProposedName; // Copy: the name bytes the editor's name field shows
};

class TForm_ProfileManager : public TForm_Basic {
  Q_OBJECT
public:
  explicit TForm_ProfileManager(QWidget *parent = nullptr);
  ~TForm_ProfileManager() override;

  // Opens the profile editor modally on the General page as asked; true when
  // it ended with OK (the profile was saved). Set when the windows are linked.
  std::function<bool(const TEditorOpening &)> OpenEditor;

  // Rebuilds the rows from the main window's cached profile list.
  void UpdateListView();
  // Edit, Delete and Copy are enabled exactly when a row is selected.
  void UpdateButtons();
  // The delete flow for the selected row.
  void DeleteSelectedProfile();
  // The name proposed for a copy of a profile (bytes): the name without
  // trailing blanks, plus "2", shortened at a character so that it fits.
  static std::string CopyName(const std::string &name);

  QPlainTextEdit *Memo_Tips;
  QLabel *Label_Profilles;
  QListWidget *ListView_Profiles;
  QList<QIcon> ImgLst_ProfileTypes; // by LinkType: automatic, Ethernet, wireless
  QPushButton *Button_Edit, *Button_Delete, *Button_Copy, *Button_New, *Button_Close, *Button_Help;

public slots:
  void FormShow();
  void ListView_ProfilesClick();
  void Button_EditClick();
  void Button_DeleteClick();
  void Button_CopyClick();
  void Button_NewClick();
  void Button_CloseClick();

protected:
  void showEvent(QShowEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FormKeyUp(QKeyEvent *event);
  void ListView_ProfilesKeyUp(QKeyEvent *event);
  void AddRow(const std::string &name, int linkType);
  void OpenEditorOnSelected(bool copy);
  void BackToFront();

  bool m_readOnly = false; // the user may not change profiles
};

// The program's instance (null until it exists).
extern TForm_ProfileManager *Form_ProfileManager;
