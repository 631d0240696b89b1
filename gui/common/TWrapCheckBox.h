// A check box whose caption wraps at the box's width. A plain QCheckBox
// draws its caption on one line, which a fixed-size dialog clips.
#pragma once

#include <QCheckBox>

class TWrapCheckBox : public QCheckBox {
  Q_OBJECT
public:
  explicit TWrapCheckBox(const QString &text, QWidget *parent = nullptr);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  // The whole box, caption lines included, toggles it.
  bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
  int IndicatorSpan() const;
  QRect CaptionRect(int width) const;
};
