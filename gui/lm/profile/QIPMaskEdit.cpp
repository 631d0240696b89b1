#include "QIPMaskEdit.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QValidator>

#include "UMessage.h"

uint8_t KeyLengthMessageShown = 0;

// ---------------------------------------------------------------- octet edit

TIPMaskEdit::TIPMaskEdit(QWidget *parent) : QLineEdit(parent) {
  setFrame(false);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // One compiled expression shared by every octet edit.
  static const QRegularExpression octet(QStringLiteral("[0-9 ]{0,3}"));
  setValidator(new QRegularExpressionValidator(octet, this));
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

void TIPMaskEdit::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
  case Qt::Key_Period:
    // The address controls move on with ".", as with Tab.
    focusNextChild();
    event->accept();
    return;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    // Enter goes on to the dialog's default button (Next, OK), which reads
    // the committed values: commit what was typed first.
    CommitTyped();
    break;
  default:
    break;
  }
  QLineEdit::keyPressEvent(event);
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

namespace {

// Every change of the key edit's text passes here (typing, paste, drop,
// input methods, setText): characters outside the class are removed.
class TKeyCharFilter : public QValidator {
public:
  explicit TKeyCharFilter(TMaskEditWithEchoMode *edit) : QValidator(edit), m_edit(edit) {}
  State validate(QString &input, int &pos) const override {
    const QString kept = TMaskEditWithEchoMode::Filtered(m_edit->CharType, input);
    if (kept.size() != input.size()) {
      // The cursor stays behind the same kept characters.
      pos = static_cast<int>(TMaskEditWithEchoMode::Filtered(m_edit->CharType, input.left(pos)).size());
      input = kept;
    }
    return Acceptable;
  }

private:
  TMaskEditWithEchoMode *m_edit;
};

// Whether the key event brings text into the edit or deletes from it
// (rather than moving, selecting, copying or leaving).
bool ChangesText(QKeyEvent *event) {
  if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)) return true;
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) return true;
  const QString t = event->text();
  if (t.isEmpty()) return false;
  const ushort u = t.at(0).unicode();
  return u >= 32 && u != 127 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

TMaskEditWithEchoMode::TMaskEditWithEchoMode(QWidget *parent) : QLineEdit(parent) {
  setEchoMode(QLineEdit::Password);
  setMaxLength(5);
  setValidator(new TKeyCharFilter(this));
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
  return u >= 32 && u <= 126;
}

QString TMaskEditWithEchoMode::Filtered(CharacterType type, const QString &text) {
  QString kept;
  kept.reserve(text.size());
  for (QChar c : text)
    if (c.unicode() != 8 && Accepts(type, c)) kept += c;
  return kept;
}

void TMaskEditWithEchoMode::ReplaceHidden() {
  // Typing replaces a hidden key as a whole and shows what is typed.
  if (echoMode() == QLineEdit::Password) {
    setEchoMode(QLineEdit::Normal);
    clear();
    RestoreLimit();
  }
}

void TMaskEditWithEchoMode::keyPressEvent(QKeyEvent *event) {
  // Moving, Enter, Escape and Tab leave a hidden key as it is.
  if (!ChangesText(event)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  ReplaceHidden();
  // A typed character outside the class is refused audibly (the filter
  // would drop it silently).
  const QString t = event->text();
  if (!event->matches(QKeySequence::Paste) && !t.isEmpty() && t.at(0).unicode() >= 32 &&
      !Accepts(CharType, t.at(0))) {
    QApplication::beep();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TMaskEditWithEchoMode::inputMethodEvent(QInputMethodEvent *event) {
  if (!event->commitString().isEmpty()) ReplaceHidden();
  QLineEdit::inputMethodEvent(event);
}

void TMaskEditWithEchoMode::dropEvent(QDropEvent *event) {
  ReplaceHidden();
  QLineEdit::dropEvent(event);
}

void TMaskEditWithEchoMode::contextMenuEvent(QContextMenuEvent *event) {
  QMenu *menu = createStandardContextMenu();
  // The menu's Paste replaces a hidden key too.
  for (QAction *a : menu->actions()) {
    // Qt names the action only in later versions; its text is "&Paste".
    if (a->objectName() != QLatin1String("edit-paste") &&
        !a->text().startsWith(QLineEdit::tr("&Paste")))
      continue;
    disconnect(a, &QAction::triggered, this, nullptr);
    connect(a, &QAction::triggered, this, [this] {
      ReplaceHidden();
      paste();
    });
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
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
