// The address and key edit controls of the settings pages: TIPMaskEdit, a
// one-octet masked edit, and TMaskEditWithEchoMode, a masked edit for keys
// and passwords that hides what it holds, accepts one class of characters
// and checks the length of what was typed.
//
// The masked edit is reproduced on QLineEdit: an octet edit takes up to
// three digits (a validator) and, when its mask has the separator (the
// default "!999.;0;_"), draws a "." behind them; the committed Value changes
// when the focus leaves the edit, and before Enter reaches the dialog's
// default button (so Next or OK sees the typed octet). "." moves on to the
// next field.
//
// The key edit takes every character of its class, however it comes:
// typed, pasted (keys or menu), dropped or from an input method; text
// outside the class is filtered out. Whatever enters a hidden (stored) key
// replaces it as a whole.
#pragma once

#include <QLineEdit>
#include <cstdint>

class TIPMaskEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
public:
  explicit TIPMaskEdit(QWidget *parent = nullptr);
  // The committed octet, 0..255.
  int Value = 0;
  // Out-of-range values are clamped with a message (see the .cpp).
  void SetValue(int v);

  QString EditMask() const { return m_mask; }
  // "!999.;0;_" (with the separator) or "!999;1;_" (without).
  void SetEditMask(const QString &mask);
  bool HasSeparator() const { return m_separator; }

  // What leaving the edit does: commits the typed text into Value.
  void CommitTyped();

signals:
  // The focus left the edit for a widget outside the given parent frame
  // (used by TFrame_IPControl to tell when the whole address is left).
  void FocusLeft(QWidget *newFocus);

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  QString m_mask;
  bool m_separator = true;
};

enum CharacterType { CT_NumAlph = 0, CT_Hex = 1 };

class TMaskEditWithEchoMode : public QLineEdit {
  Q_OBJECT
public:
  explicit TMaskEditWithEchoMode(QWidget *parent = nullptr);

  // EchoMode is QLineEdit's echo mode (Password on creation).
  CharacterType CharType = CT_NumAlph;
  int MinLength = 0;

  // Sets CharType (the text is not changed).
  void SetCharType(CharacterType value) { CharType = value; }
  // The longest key the field takes. Hides QLineEdit's setter (which is not
  // virtual): the pages set a key field's limit through this class.
  void setMaxLength(int length);
  int KeyLimit() const { return m_limit >= 0 ? m_limit : maxLength(); }
  // Shows a stored key whole, also one longer than KeyLimit (QLineEdit's
  // setText would cut it): the length check then refuses it with its
  // message instead of the field silently storing its first characters.
  // Typing over the key brings the field back to its limit.
  void LoadKey(const QString &key);
  // Length check of the entry: empty is always accepted; a wrong length
  // clears the entry and is refused once with a message; the next wrong
  // check of any key field in the program accepts it (empty) silently.
  bool CheckLength();
  // Whether the character may be typed with the given class (backspace
  // may): hex digits, or printable ASCII including the blank (32..126;
  // WPA passphrases are any of these).
  static bool Accepts(CharacterType type, QChar c);
  // The text with every character outside the class removed.
  static QString Filtered(CharacterType type, const QString &text);

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void inputMethodEvent(QInputMethodEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;

private:
  // Back to typing within the limit once a longer loaded key is gone.
  void RestoreLimit();
  int m_limit = -1; // the limit while a longer loaded key is shown
  // A hidden key is about to be replaced by what comes in: clear it.
  void ReplaceHidden();
};

// Shared by every TMaskEditWithEchoMode: the key length message was shown.
extern uint8_t KeyLengthMessageShown;
