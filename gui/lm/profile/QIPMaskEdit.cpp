#include "QIPMaskEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpressionValidator>

#include "UMessage.h"

uint8_t KeyLengthMessageShown = 0;

// ---------------------------------------------------------------- octet edit

TIPMaskEdit::TIPMaskEdit(QWidget *parent) : QLineEdit(parent) {
  setFrame(false);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]{0,3}")), this));
  setMaxLength(3);
  setCursor(Qt::IBeamCursor);
  SetEditMask(QStringLiteral("!999.;0;_"));
}

void TIPMaskEdit::SetEditMask(const QString &mask) {
  m_mask = mask;
  // The separator is the literal "." of the mask's first section.
  m_separator = mask.section(QLatin1Char(';'), 0, 0).contains(QLatin1Char('.'));
  setTextMargins(0, 0, m_separator ? 4 : 0, 0);
  update();
}

void TIPMaskEdit::SetValue(int v) {
  if (v < 0) {
    ShowMessage(QStringLiteral("The key can not be lower than 0!"), MsgKind::Error);
    v = 0;
  } else if (v > 255) {
    ShowMessage(QStringLiteral("The value can not be larger than 255!"), MsgKind::Error);
    v = 255;
  }
  Value = v;
  setText(QString::number(v));
}

void TIPMaskEdit::CommitTyped() {
  // The masked edit's three places; unfilled places read as blanks.
  QString places = text().left(3).leftJustified(3, QLatin1Char(' '));
  if (places.at(1) == QLatin1Char(' ')) {
    places[1] = places.at(0);
    places[0] = QLatin1Char(' ');
  }
  const QString digits = places.trimmed().remove(QLatin1Char(' '));
  SetValue(digits.isEmpty() ? 0 : digits.toInt());
}

void TIPMaskEdit::focusOutEvent(QFocusEvent *event) {
  // Leaving the edit commits; a window change (a message box, another
  // program) is no leaving.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
    CommitTyped();
    emit FocusLeft(QApplication::focusWidget());
  }
  QLineEdit::focusOutEvent(event);
}

void TIPMaskEdit::paintEvent(QPaintEvent *event) {
  QLineEdit::paintEvent(event);
  if (!m_separator) return;
  QPainter p(this);
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  p.drawText(rect().adjusted(0, 0, -1, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("."));
}

// ---------------------------------------------------------------- key edit

TMaskEditWithEchoMode::TMaskEditWithEchoMode(QWidget *parent) : QLineEdit(parent) {
  setEchoMode(QLineEdit::Password);
  setMaxLength(5);
}

void TMaskEditWithEchoMode::setMaxLength(int length) {
  m_limit = -1;
  QLineEdit::setMaxLength(length);
}

void TMaskEditWithEchoMode::LoadKey(const QString &key) {
  const int limit = KeyLimit();
  if (key.size() > limit) {
    m_limit = limit;
    QLineEdit::setMaxLength(static_cast<int>(key.size()));
  } else {
    RestoreLimit();
  }
  setText(key);
}

void TMaskEditWithEchoMode::RestoreLimit() {
  if (m_limit < 0) return;
  QLineEdit::setMaxLength(m_limit);
  m_limit = -1;
}

bool TMaskEditWithEchoMode::Accepts(CharacterType type, QChar c) {
  const ushort u = c.unicode();
  if (u == 8) return true;
  if (type == CT_Hex)
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
  return u >= 33 && u <= 126;
}

void TMaskEditWithEchoMode::keyPressEvent(QKeyEvent *event) {
  // Key down: typing replaces a hidden key as a whole and shows what is typed.
  if (echoMode() == QLineEdit::Password) {
    setEchoMode(QLineEdit::Normal);
    clear();
    RestoreLimit();
  }
  if (event->key() == Qt::Key_Period) {
    // Handed on as the Tab key.
    focusNextChild();
    event->accept();
    return;
  }
  // Key press: only the character class (and backspace) may be typed.
  const QString t = event->text();
  if (!t.isEmpty() && t.at(0).unicode() != 0 && event->key() != Qt::Key_Backspace &&
      !Accepts(CharType, t.at(0))) {
    QApplication::beep();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TMaskEditWithEchoMode::focusOutEvent(QFocusEvent *event) {
  QLineEdit::focusOutEvent(event);
  setEchoMode(QLineEdit::Password);
}

bool TMaskEditWithEchoMode::CheckLength() {
  const int len = static_cast<int>(text().size());
  if (len == 0) return true;
  const int limit = KeyLimit();
  if (len >= MinLength && len <= limit) {
    KeyLengthMessageShown = 0;
    return true;
  }
  const bool tooLong = len > limit;
  clear();
  RestoreLimit();
  if (KeyLengthMessageShown) {
    KeyLengthMessageShown = 0;
    return true;
  }
  KeyLengthMessageShown = 1;
  if (tooLong)
    ShowMessage(QString::asprintf("The key number must be less than %d!", limit), MsgKind::Error);
  else
    ShowMessage(QString::asprintf("The key number must be over %d!", MinLength), MsgKind::Error);
  return false;
}
