#include "TWrapCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
constexpr int kCaptionFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap |
                              Qt::TextShowMnemonic;
}

TWrapCheckBox::TWrapCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int TWrapCheckBox::IndicatorSpan() const {
  return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
         style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
}

QRect TWrapCheckBox::CaptionRect(int width) const {
  const int left = IndicatorSpan();
  return fontMetrics().boundingRect(QRect(0, 0, qMax(1, width - left - 2), 10000), kCaptionFlags,
                                    text());
}

int TWrapCheckBox::heightForWidth(int width) const {
  const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
  return qMax(indicator, CaptionRect(width).height()) + 4;
}

QSize TWrapCheckBox::sizeHint() const {
  const int width = qMax(200, QCheckBox::sizeHint().width() / 2);
  return {width, heightForWidth(width)};
}

QSize TWrapCheckBox::minimumSizeHint() const {
  const int width = IndicatorSpan() + fontMetrics().horizontalAdvance(QLatin1Char('M')) * 8;
  return {width, heightForWidth(width)};
}

void TWrapCheckBox::paintEvent(QPaintEvent *) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = option.text;
  option.text.clear();
  // The indicator beside the first caption line, at the top.
  const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
  const int row = qMax(indicator, fontMetrics().height()) + 4;
  option.rect.setHeight(qMin(height(), row));
  painter.drawControl(QStyle::CE_CheckBox, option);
  const int top = qMax(0, (row - fontMetrics().height()) / 2);
  QRect caption_rect = rect().adjusted(IndicatorSpan(), top, -2, 0);
  style()->drawItemText(&painter, caption_rect, kCaptionFlags, palette(), isEnabled(), caption,
                        QPalette::WindowText);
}
