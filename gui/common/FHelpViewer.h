// The program's own help window: the help pages in a Qt text browser, for a
// desktop without a browser. One window per program, shown without blocking
// the caller; it stays usable over the modal dialog that opened it.
#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QTextBrowser;

class TForm_HelpViewer : public QDialog {
  Q_OBJECT
public:
  explicit TForm_HelpViewer(QWidget *parent = nullptr);

  // Shows the page (a file path); an empty path shows why there is no help.
  void ShowPage(const QString &file);
  // The window of this program (created on first use).
  static TForm_HelpViewer *Instance();

  QTextBrowser *TextBrowser_Help;
  QPushButton *Button_Back;
  QPushButton *Button_Contents;
  QPushButton *Button_Close;
};
