/*
 * Converts between stored name bytes and the text widgets show. Typed text is walked by code
 * point, encoded to UTF-8 by hand and cut only at whole characters. Items and combo entries carry
 * the exact bytes as QByteArray data under NameBytesRole, and reading them falls back to the
 * text's UTF-8 only when no bytes were stored. Profile names typed by the user are checked against
 * the field limit and lm_valid_profile_name before they are stored.
 */
#include "UNames.h"

#include <QByteArray>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QTreeWidgetItem>
#include <QVariant>

#include "UMessage.h"

namespace {

// UTF-8 of one code point.
void AppendUtf8(std::string &out, char32_t cp) {
  // Example: é (U+00E9) takes the two-byte branch, giving 0xC3 0xA9.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// Walks text by characters; for each, calls f(code point or -1 for a lone
// surrogate, its UTF-16 length). Stops when f returns false.
template <typename F> void ForEachChar(const QString &text, F f) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n;) {
    const char16_t u = text.at(i).unicode();
    // A high surrogate followed by a low one is one character of two units; U+1F600 reaches f as
    // 0x1F600 with length 2.
    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
      if (!f(static_cast<long>(QChar::surrogateToUcs4(u, text.at(i + 1).unicode())), 2)) return;
      i += 2;
    } else {
      // A surrogate without its partner gives -1 with length 1.
      if (!f(QChar::isSurrogate(u) ? -1L : static_cast<long>(u), 1)) return;
      i += 1;
    }
  }
}

QByteArray Bytes(std::string_view s) {
  return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string FromData(const QVariant &v, const QString &text) {
  if (v.typeId() == QMetaType::QByteArray) {
    const QByteArray b = v.toByteArray();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
  }
  // Without stored bytes the text's UTF-8 is used with no byte limit.
  return TypedNameBytes(text, static_cast<size_t>(-1)).bytes;
}

} // namespace

QString NameText(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

TypedName TypedNameBytes(const QString &text, size_t maxBytes) {
  TypedName r;
  ForEachChar(text, [&](long cp, int) {
    // A NUL or lone surrogate is skipped and marks the result not ok, but the walk goes on, so the
    // rest still counts.
    if (cp <= 0) {
      r.ok = false;
      return true;
    }
    std::string one;
    AppendUtf8(one, static_cast<char32_t>(cp));
    // Stops at the first character that would not fit: with maxBytes 3, "aé€" keeps "aé" (1 + 2
    // bytes) and sets cut.
    if (r.bytes.size() + one.size() > maxBytes) {
      r.cut = true;
      return false;
    }
    r.bytes += one;
    return true;
  });
  return r;
}

QString CutTypedText(const QString &text, size_t maxBytes) {
  size_t bytes = 0;
  qsizetype keep = 0;
  ForEachChar(text, [&](long cp, int units) {
    // A lone surrogate would be written as three bytes (U+FFFD).
    const size_t len = cp < 0 ? 3 : cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (bytes + len > maxBytes) return false;
    bytes += len;
    keep += units;
    return true;
  });
  // keep counts UTF-16 units of whole characters only, so the pair of a character is never split.
  return text.left(keep);
}

std::string EditedName(const QString &text, std::string_view shown, size_t maxBytes) {
  // Unchanged text returns the shown bytes as they are, even bytes that are not UTF-8 or longer
  // than maxBytes, which NameText showed as U+FFFD.
  if (text == NameText(shown)) return std::string(shown);
  return TypedNameBytes(text, maxBytes).bytes;
}

QString NameStoreProblem(const QString &text) {
  // The checks run in this order, so the first problem found is the one reported; overlong text is
  // not an error, since the bytes are already cut.
  const TypedName t = TypedNameBytes(text, LM_NAME_LEN - 1);
  if (!t.ok) return QStringLiteral("The profile name contains a character that cannot be stored.");
  if (lm_blank(t.bytes)) return QStringLiteral("Please enter a profile name.");
  if (t.bytes == "." || t.bytes == "..")
    return QStringLiteral("\".\" and \"..\" cannot be used as a profile name.");
  if (!lm_valid_profile_name(t.bytes))
    return QStringLiteral("A profile name cannot contain \"/\" or control characters.");
  return QString();
}

std::string TypedProfileName(const QString &text) {
  const QString why = NameStoreProblem(text);
  if (!why.isEmpty()) {
    ShowMessage(why, MsgKind::Error);
    return std::string();
  }
  // Converted again with the same limit, so the stored bytes are exactly those checked.
  return TypedNameBytes(text, LM_NAME_LEN - 1).bytes;
}

void LimitNameEdit(QLineEdit *edit, size_t maxBytes, const QString &message) {
  if (!edit) return;
  // Only what the user brings in (typed, pasted, dropped, an input method):
  // a stored name shown in the edit is never cut.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, maxBytes, message](const QString &text) {
    const QString kept = CutTypedText(text, maxBytes);
    // Equal length means nothing was cut; setText does not emit textEdited, so resetting the edit
    // does not come back here.
    if (kept.size() == text.size()) return;
    edit->setText(kept);
    if (!message.isEmpty()) ShowMessage(message, MsgKind::Error);
  });
}

void SetItemName(QListWidgetItem *item, std::string_view bytes) {
  if (!item) return;
  item->setText(NameText(bytes));
  // Kept beside the text so ItemName returns the real bytes even when the text shows U+FFFD.
  item->setData(NameBytesRole, Bytes(bytes));
}

void SetItemName(QTreeWidgetItem *item, int column, std::string_view bytes) {
  if (!item) return;
  item->setText(column, NameText(bytes));
  item->setData(column, NameBytesRole, Bytes(bytes));
}

std::string ItemName(const QListWidgetItem *item) {
  if (!item) return std::string();
  return FromData(item->data(NameBytesRole), item->text());
}

std::string ItemName(const QTreeWidgetItem *item, int column) {
  if (!item) return std::string();
  return FromData(item->data(column, NameBytesRole), item->text(column));
}

void AddComboName(QComboBox *combo, std::string_view bytes) {
  if (!combo) return;
  combo->addItem(NameText(bytes), Bytes(bytes));
}

std::string ComboName(const QComboBox *combo, int index) {
  // An index out of range gives an empty name.
  if (!combo || index < 0 || index >= combo->count()) return std::string();
  return FromData(combo->itemData(index), combo->itemText(index));
}

std::string CurrentComboName(const QComboBox *combo) {
  return combo ? ComboName(combo, combo->currentIndex()) : std::string();
}

int FindComboName(const QComboBox *combo, std::string_view bytes) {
  if (!combo) return -1;
  // Compares stored bytes, so two names that show the same text are told apart; the first match
  // wins.
  for (int i = 0; i < combo->count(); ++i)
    if (ComboName(combo, i) == bytes) return i;
  return -1;
}
