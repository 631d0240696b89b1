// The headline strip of the large windows: a picture filling the frame and
// the window's caption in bold white text at its lower left.
#pragma once

#include <QFrame>

class QLabel;

class TFrame_Headline : public QFrame {
  Q_OBJECT
public:
  explicit TFrame_Headline(QWidget *parent = nullptr);
  void SetText(const QString &text);
  QString Text() const;

  QLabel *Image_Headline;
  QLabel *Label_Headline;

protected:
  void resizeEvent(QResizeEvent *event) override;
};
