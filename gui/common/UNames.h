// Names (profiles, networks) are bytes in the records, not UTF-8 text. A
// window shows a text for each name but keeps the stored bytes next to it
// and sends those back to the daemon; what a user types is turned into
// bytes once, cut at a character boundary within the field's byte limit.
// Every window goes through these helpers.
#pragma once

#include <QString>
#include <Qt>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/fields.h"

class QComboBox;
class QLineEdit;
class QListWidgetItem;
class QTreeWidgetItem;

// Item data role holding a name's stored bytes (a QByteArray).
constexpr int NameBytesRole = Qt::UserRole + 0x4e42;

// ---------------------------------------------------------------- bytes <-> text

// The text shown for stored name bytes. Bytes that are not UTF-8 show as
// U+FFFD: the text is for display only and never goes back to the daemon.
QString NameText(std::string_view bytes);
template <size_t N> inline QString NameText(const char (&field)[N]) {
  return NameText(lm_get_text(field));
}

// Typed text as name bytes (UTF-8), cut after the last whole character that
// fits in maxBytes. ok is false when the text holds something no name can
// (a NUL, or half of a UTF-16 pair that an input method or a paste left).
struct TypedName {
  std::string bytes;
  bool cut = false;
  bool ok = true;
};
TypedName TypedNameBytes(const QString &text, size_t maxBytes);
// The longest prefix of text whose UTF-8 fits in maxBytes, never splitting
// a character (nor a UTF-16 pair).
QString CutTypedText(const QString &text, size_t maxBytes);

// The bytes of an edit that was filled with NameText(shown): the shown
// bytes while the text is unchanged (a name that is not UTF-8 survives),
// else the typed text's bytes cut to maxBytes.
std::string EditedName(const QString &text, std::string_view shown, size_t maxBytes);

// A profile name the user typed, as the bytes to store; empty after telling
// the user (one message box) why it cannot be stored: blank, ".", "..",
// a '/', a control character, or text that is no character at all. Text
// longer than the field is cut at a character boundary (LM_NAME_LEN - 1
// bytes).
std::string TypedProfileName(const QString &text);
// The same check without a message: empty when the name can be stored,
// otherwise the reason shown to the user.
QString NameStoreProblem(const QString &text);

// Keeps what is typed, pasted or dropped into edit within maxBytes bytes of
// UTF-8: longer text is cut at a character boundary and, when message is
// not empty, the message is shown once per cut. Text the program sets is
// left alone.
void LimitNameEdit(QLineEdit *edit, size_t maxBytes, const QString &message = QString());

// ---------------------------------------------------------------- items that carry bytes

// Sets the item's text to NameText(bytes) and keeps the bytes.
void SetItemName(QListWidgetItem *item, std::string_view bytes);
void SetItemName(QTreeWidgetItem *item, int column, std::string_view bytes);
// The stored bytes of an item (the text's UTF-8 when it carries none).
std::string ItemName(const QListWidgetItem *item);
std::string ItemName(const QTreeWidgetItem *item, int column);

// Combo boxes: an entry per name, its bytes as item data.
void AddComboName(QComboBox *combo, std::string_view bytes);
std::string ComboName(const QComboBox *combo, int index);
std::string CurrentComboName(const QComboBox *combo);
// Index of the entry with exactly these bytes, or -1.
int FindComboName(const QComboBox *combo, std::string_view bytes);
