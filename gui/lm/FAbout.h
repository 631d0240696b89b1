// The About box: the version and build over a background picture.
#pragma once

#include <QPixmap>

#include "FDlgBase.h"

class QLabel;
class QPushButton;

class TForm_AboutDlg : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_AboutDlg(QWidget *parent = nullptr);
  ~TForm_AboutDlg() override;

  QLabel *Label_Version, *Label_Build;
  QPushButton *OKBtn;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QPixmap m_background;
  bool m_backgroundRead = false;
};

// The program's instance (null until it exists).
extern TForm_AboutDlg *Form_AboutDlg;
