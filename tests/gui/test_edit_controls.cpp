// The address and key edit controls: what typed text commits to (and which
// message it shows) when the focus leaves an octet or Enter is pressed in
// it, the address control's committed values, and the key edit's echo mode,
// character classes (however text comes in: typed, pasted, dropped, from an
// input method) and length check with its program-wide message latch.
#include <QClipboard>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "FrameIPControl.h"
#include "QIPMaskEdit.h"
#include "gui_test_env.h"

namespace {
// A window with the control under test and a plain edit to move the focus to.
struct Host {
  QWidget window;
  QLineEdit *other;
  // The control is reparented into the window, which then deletes it; tests create controls with
  // new and never delete them. Showing and activating lets real focus-out events reach the
  // control.
  explicit Host(QWidget *control) {
    auto *l = new QVBoxLayout(&window);
    control->setParent(&window);
    l->addWidget(control);
    other = new QLineEdit(&window);
    other->setObjectName("other");
    l->addWidget(other);
    window.show();
    window.activateWindow();
  }
  // Moving the focus to the plain edit is what makes an octet or key field commit or re-hide its
  // text.
  void Leave() { other->setFocus(Qt::TabFocusReason); }
};
} // namespace

class EditControlsTest : public QObject {
  Q_OBJECT
private slots:
  // KeyLengthMessageShown is program-wide, and checkLength rows set it directly, so each test
  // starts with it cleared.
  void init() { KeyLengthMessageShown = 0; }
  void octetCommit_data();
  void octetCommit();
  void setValueClamps();
  void addressUsesCommittedValues();
  void addressExitOnlyWhenTheWholeControlIsLeft();
  void keyTyping_data();
  void keyTyping();
  void hiddenKeyIsReplacedAndHiddenAgain();
  void periodMovesOnInAddressesOnly();
  void everyWayInIsFiltered_data();
  void everyWayInIsFiltered();
  void enterCommitsTheOctetBeforeTheDefaultButton();
  void checkLength_data();
  void checkLength();
  void lengthLatchIsSharedByEveryKeyField();
  void screenshots();
};

// Each row gives the typed text, the committed value and text after leaving, and the message shown
// (empty for none).
void EditControlsTest::octetCommit_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("value");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("message");
  QTest::newRow("empty gives 0") << "" << 0 << "0" << "";
  QTest::newRow("one digit") << "7" << 7 << "7" << "";
  QTest::newRow("two digits") << "42" << 42 << "42" << "";
  QTest::newRow("leading zero") << "042" << 42 << "42" << "";
  // A blank between digits is dropped, so "1 2" commits 12; "042" likewise loses its leading zero.
  QTest::newRow("digit blank digit") << "1 2" << 12 << "12" << "";
  QTest::newRow("blank then digit") << " 9" << 9 << "9" << "";
  QTest::newRow("top value") << "255" << 255 << "255" << "";
  // Anything above 255 commits 255 and shows the message exactly once.
  QTest::newRow("256 clamps") << "256" << 255 << "255" << "The value can not be larger than 255!";
  QTest::newRow("300 clamps") << "300" << 255 << "255" << "The value can not be larger than 255!";
  // Letters never enter the edit, so only "1" is there to commit.
  QTest::newRow("letters are not typed") << "a1b" << 1 << "1" << "";
}

void EditControlsTest::octetCommit() {
  QFETCH(QString, typed);
  QFETCH(int, value);
  QFETCH(QString, text);
  QFETCH(QString, message);
  MessageRecorder boxes;
  auto *octet = new TIPMaskEdit;
  Host host(octet);
  QVERIFY(QTest::qWaitForWindowActive(&host.window));
  // A known old value of 99 shows that nothing is committed until the focus leaves.
  octet->SetValue(99);
  octet->setFocus(Qt::TabFocusReason);
  // Select-all plus Delete empties the edit, so typing starts from nothing; the "empty gives 0"
  // row relies on this.
  octet->selectAll();
  QTest::keyClick(octet, Qt::Key_Delete);
  QTest::keyClicks(octet, typed);
  // Nothing is committed while the focus stays.
  QCOMPARE(octet->Value, 99);
  host.Leave();
  QCOMPARE(octet->Value, value);
  QCOMPARE(octet->text(), text);
  QCOMPARE(boxes.texts, message.isEmpty() ? QStringList() : QStringList{message});
}

void EditControlsTest::setValueClamps() {
  MessageRecorder boxes;
  TIPMaskEdit octet;
  // SetValue clamps both ways: -1 becomes 0 with its own message and 1000 becomes 255, giving two
  // messages in that order.
  octet.SetValue(-1);
  QCOMPARE(octet.Value, 0);
  QCOMPARE(octet.text(), QString("0"));
  octet.SetValue(1000);
  QCOMPARE(octet.Value, 255);
  QCOMPARE(boxes.texts,
           (QStringList{"The key can not be lower than 0!", "The value can not be larger than 255!"}));
  // The default mask has a separator, and "!999;1;_" has none.
  QVERIFY(octet.HasSeparator());
  octet.SetEditMask("!999;1;_");
  QVERIFY(!octet.HasSeparator());
}

void EditControlsTest::addressUsesCommittedValues() {
  MessageRecorder boxes;
  auto *address = new TFrame_IPControl;
  Host host(address);
  QVERIFY(QTest::qWaitForWindowActive(&host.window));
  const uint8_t in[4] = {192, 168, 0, 1};
  address->SetAddress(in);
  QCOMPARE(address->GetAddressText(), QString("192.168.0.1"));
  // The last octet is being typed: the old value counts until it is left.
  address->IPMaskEdit4->setFocus(Qt::TabFocusReason);
  address->IPMaskEdit4->selectAll();
  QTest::keyClicks(address->IPMaskEdit4, "20");
  // GetAddressText reads committed values, so the text is unchanged while "20" is still being
  // typed.
  QCOMPARE(address->GetAddressText(), QString("192.168.0.1"));
  host.Leave();
  QCOMPARE(address->GetAddressText(), QString("192.168.0.20"));
  uint8_t out[4] = {};
  // GetAddress writes the four committed octets into the array in the same order as the text.
  address->GetAddress(out);
  QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 4), QByteArray("\xc0\xa8\x00\x14", 4));
  QVERIFY(boxes.texts.isEmpty());
}

// Moving between the four octets emits no Exit; only leaving the whole control emits it, exactly
// once.
void EditControlsTest::addressExitOnlyWhenTheWholeControlIsLeft() {
  auto *address = new TFrame_IPControl;
  Host host(address);
  QVERIFY(QTest::qWaitForWindowActive(&host.window));
  int exits = 0;
  connect(address, &TFrame_IPControl::Exit, [&] { ++exits; });
  address->IPMaskEdit1->setFocus(Qt::TabFocusReason);
  address->IPMaskEdit2->setFocus(Qt::TabFocusReason);
  address->IPMaskEdit3->setFocus(Qt::TabFocusReason);
  QCOMPARE(exits, 0);
  host.Leave();
  QCOMPARE(exits, 1);
}

void EditControlsTest::keyTyping_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("text");
  // WPA passphrases are any printable ASCII, the blank and "." included.
  QTest::newRow("printable with blank") << int(CT_NumAlph) << "aB 1!~" << "aB 1!~";
  QTest::newRow("passphrase with blank and period")
      << int(CT_NumAlph) << "correct horse." << "correct horse.";
  // For hex, "g", the blank and "z" are dropped, so "0aFg z9" leaves "0aF9".
  QTest::newRow("hex digits only") << int(CT_Hex) << "0aFg z9" << "0aF9";
  QTest::newRow("hex upper and lower") << int(CT_Hex) << "AbCdEf" << "AbCdEf";
}

void EditControlsTest::keyTyping() {
  QFETCH(int, type);
  QFETCH(QString, typed);
  QFETCH(QString, text);
  auto *key = new TMaskEditWithEchoMode;
  key->setMaxLength(32);
  key->SetCharType(CharacterType(type));
  Host host(key);
  QVERIFY(QTest::qWaitForWindowActive(&host.window));
  key->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(key, typed);
  QCOMPARE(key->text(), text);
  // Backspace is always allowed.
  QTest::keyClick(key, Qt::Key_Backspace);
  // Backspace removes the last accepted character whatever the class.
  QCOMPARE(key->text(), text.chopped(1));
}

// A key field starts hidden (Password echo), and text set before showing stays hidden.
void EditControlsTest::hiddenKeyIsReplacedAndHiddenAgain() {
  auto *key = new TMaskEditWithEchoMode;
  key->setMaxLength(32);
  QCOMPARE(key->echoMode(), QLineEdit::Password);
  key->setText("secret-key");
  Host host(key);
  QVERIFY(QTest::qWaitForWindowActive(&host.window));
  key->setFocus(Qt::TabFocusReason);
  // Moving (and Enter, Escape, Shift) leaves the hidden key as it is.
  for (Qt::Key k : {Qt::Key_End, Qt::Key_Home, Qt::Key_Left, Qt::Key_Shift, Qt::Key_Return}) {
    QTest::keyClick(key, k);
    QCOMPARE(key->text(), QString("secret-key"));
    QCOMPARE(key->echoMode(), QLineEdit::Password);
  }
  // The first character typed empties the hidden key and shows what is typed.
  QTest::keyClicks(key, "new1");
  QCOMPARE(key->text(), QString("new1"));
  QCOMPARE(key->echoMode(), QLineEdit::Normal);
  host.Leave();
  QCOMPARE(key->echoMode(), QLineEdit::Password);
  QCOMPARE(key->text(), QString("new1"));
}

void EditControlsTest::periodMovesOnInAddressesOnly() {
  // In a key "." is a character like any other.
  auto *key = new TMaskEditWithEchoMode;
  key->setMaxLength(32);
  Host host(key);
  QVERIFY(QTest::qWaitForWindowActive(&host.window));
  key->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(key, "ab");
  QTest::keyClick(key, Qt::Key_Period);
  QCOMPARE(key->text(), QString("ab."));
  QVERIFY(key->hasFocus());
  // In an address it moves on to the next octet, committing the one left.
  auto *address = new TFrame_IPControl;
  Host host2(address);
  QVERIFY(QTest::qWaitForWindowActive(&host2.window));
  address->IPMaskEdit1->setFocus(Qt::TabFocusReason);
  address->IPMaskEdit1->selectAll();
  // The "." commits 10 in the first octet and moves the focus to the second.
  QTest::keyClicks(address->IPMaskEdit1, "10.");
  QVERIFY(address->IPMaskEdit2->hasFocus());
  QTest::keyClicks(address->IPMaskEdit2, "1");
  QCOMPARE(address->IPMaskEdit1->Value, 10);
  QCOMPARE(address->IPMaskEdit2->text(), QString("1"));
}

namespace {
// The five ways text can enter; data rows store them as int, so no metatype is needed for this
// enum.
enum Way { Typed, CtrlV, MenuPaste, Drop, InputMethod };
} // namespace

void EditControlsTest::everyWayInIsFiltered_data() {
  QTest::addColumn<int>("way");
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("in");
  QTest::addColumn<QString>("text");
  const std::pair<const char *, Way> ways[] = {{"typed", Typed},
                                               {"Ctrl+V", CtrlV},
                                               {"menu paste", MenuPaste},
                                               {"drop", Drop},
                                               {"input method", InputMethod}};
  for (const auto &[name, way] : ways) {
    // Tab, a control character and non-ASCII are dropped; blank and "." stay.
    QTest::newRow(qPrintable(QString("%1, passphrase").arg(name)))
        << int(way) << int(CT_NumAlph) << QString::fromUtf8("pa\tss\x01 w\u00f6rd.") << "pass wrd.";
    QTest::newRow(qPrintable(QString("%1, hex key").arg(name)))
        << int(way) << int(CT_Hex) << "12:ab:zz 9F" << "12ab9F";
  }
}

// Whatever way text comes in, only the class's characters enter, and they
// replace the hidden key that was there.
void EditControlsTest::everyWayInIsFiltered() {
  QFETCH(int, way);
  QFETCH(int, type);
  QFETCH(QString, in);
  QFETCH(QString, text);
  auto *key = new TMaskEditWithEchoMode;
  // 63 characters is more than any input here, so the length limit never cuts the result.
  key->setMaxLength(63);
  key->SetCharType(CharacterType(type));
  // The expected text never includes this old key, so every way in must replace it rather than
  // append to it.
  key->setText("0ld5ecret");
  Host host(key);
  QVERIFY(QTest::qWaitForWindowActive(&host.window));
  key->setFocus(Qt::TabFocusReason);
  QTest::keyClick(key, Qt::Key_End);
  switch (Way(way)) {
  case Typed: {
    // Tab and control characters are keys, not text, on a keyboard; the
    // "o-umlaut" comes from its own key.
    // (A named copy: the range of a for loop would not keep the temporary
    // that remove() returns a reference into.)
    QString keys = in;
    keys.remove('\t').remove(QChar(1));
    for (QChar c : keys) {
      // ASCII goes through keyClick by character; other characters are sent as a key event
      // carrying the uppercase code as key and the character itself as text.
      if (c.unicode() < 128)
        QTest::keyClick(key, c.toLatin1());
      else
        QTest::sendKeyEvent(QTest::Click, key, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
    break;
  }
  case CtrlV:
    QGuiApplication::clipboard()->setText(in);
    QTest::keyClick(key, Qt::Key_V, Qt::ControlModifier);
    break;
  case MenuPaste: {
    QGuiApplication::clipboard()->setText(in);
    // The context-menu event opens the line edit's standard menu as a popup; QTRY_VERIFY polls
    // until it is the active popup.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), key->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(key, &menuEvent);
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    QAction *paste = nullptr;
    for (QAction *a : menu->actions())
      if (a->text().startsWith("&Paste")) paste = a;
    if (paste) paste->trigger();
    // The menu is closed before QVERIFY, which returns early on failure and would otherwise leave
    // the popup open.
    menu->close();
    QVERIFY(paste);
    break;
  }
  case Drop: {
    QMimeData data;
    data.setText(in);
    // A point inside the widget near its right edge; the drag-enter event goes first so that the
    // edit accepts the drop that follows.
    const QPoint at(key->width() - 2, key->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(key, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(key, &drop);
    break;
  }
  case InputMethod: {
    QInputMethodEvent event;
    // A commit string with no pre-edit text counts as finished input from an input method.
    event.setCommitString(in);
    QCoreApplication::sendEvent(key, &event);
    break;
  }
  }
  QCOMPARE(key->text(), text);
}

// Enter in an octet reaches the dialog's default button (OK, Next) only
// after the typed octet is committed: OK reads the new address.
void EditControlsTest::enterCommitsTheOctetBeforeTheDefaultButton() {
  MessageRecorder boxes;
  QDialog dialog;
  auto *l = new QVBoxLayout(&dialog);
  auto *address = new TFrame_IPControl(&dialog);
  auto *ok = new QPushButton("OK", &dialog);
  // As the default button, OK is clicked by Return pressed anywhere in the dialog.
  ok->setDefault(true);
  l->addWidget(address);
  l->addWidget(ok);
  const uint8_t in[4] = {192, 168, 0, 1};
  address->SetAddress(in);
  QString seen;
  // The address is read at click time, so the result shows whether the octet was committed before
  // the button fired.
  connect(ok, &QPushButton::clicked, &dialog, [&] {
    seen = address->GetAddressText();
    dialog.accept();
  });
  dialog.show();
  dialog.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  address->IPMaskEdit4->setFocus(Qt::TabFocusReason);
  address->IPMaskEdit4->selectAll();
  QTest::keyClicks(address->IPMaskEdit4, "20");
  QTest::keyClick(address->IPMaskEdit4, Qt::Key_Return);
  QCOMPARE(seen, QString("192.168.0.20"));
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QVERIFY(boxes.texts.isEmpty());
}

void EditControlsTest::checkLength_data() {
  QTest::addColumn<int>("minLength");
  QTest::addColumn<int>("maxLength");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("latchBefore");
  QTest::addColumn<bool>("result");
  QTest::addColumn<QString>("textAfter");
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("latchAfter");
  // Empty text is accepted and leaves the latch as it was.
  QTest::newRow("empty: accepted, latch kept") << 8 << 63 << "" << 1 << true << "" << "" << 1;
  QTest::newRow("in range clears the latch") << 8 << 63 << "12345678" << 1 << true << "12345678" << "" << 0;
  QTest::newRow("max length exactly") << 5 << 5 << "abcde" << 0 << true << "abcde" << "" << 0;
  // Too short with the latch clear: refused, text cleared, message shown, latch set to 1.
  QTest::newRow("too short: refused once") << 8 << 63 << "12345" << 0 << false << ""
                                           << "The key number must be over 8!" << 1;
  // Too short with the latch already set: accepted silently, text cleared, latch cleared to 0.
  QTest::newRow("too short after a message: accepted empty") << 8 << 63 << "12345" << 1 << true << "" << "" << 0;
}

void EditControlsTest::checkLength() {
  QFETCH(int, minLength);
  QFETCH(int, maxLength);
  QFETCH(QString, text);
  QFETCH(int, latchBefore);
  QFETCH(bool, result);
  QFETCH(QString, textAfter);
  QFETCH(QString, message);
  QFETCH(int, latchAfter);
  MessageRecorder boxes;
  TMaskEditWithEchoMode key;
  key.MinLength = minLength;
  key.setMaxLength(maxLength);
  key.setText(text);
  // The latch is set after setText, so nothing during setup can change it.
  KeyLengthMessageShown = uint8_t(latchBefore);
  QCOMPARE(key.CheckLength(), result);
  QCOMPARE(key.text(), textAfter);
  QCOMPARE(boxes.texts, message.isEmpty() ? QStringList() : QStringList{message});
  QCOMPARE(int(KeyLengthMessageShown), latchAfter);
}

// The latch set by one field's refusal makes a different field accept its too-short text silently;
// with the latch then cleared, that field's next check refuses with its own minimum of 5.
void EditControlsTest::lengthLatchIsSharedByEveryKeyField() {
  MessageRecorder boxes;
  TMaskEditWithEchoMode a, b;
  a.MinLength = 8;
  a.setMaxLength(63);
  b.MinLength = 5;
  b.setMaxLength(13);
  a.setText("123");
  b.setText("12");
  QVERIFY(!a.CheckLength());
  // Another key field that is too short is accepted silently (and cleared).
  QVERIFY(b.CheckLength());
  QCOMPARE(b.text(), QString());
  QCOMPARE(boxes.texts, QStringList{"The key number must be over 8!"});
  b.setText("12");
  QVERIFY(!b.CheckLength());
  QCOMPARE(boxes.texts.last(), QString("The key number must be over 5!"));
}

// Saves one image showing an address with the default mask, one with the separator-free mask, and
// a hidden key.
void EditControlsTest::screenshots() {
  QWidget w;
  auto *l = new QVBoxLayout(&w);
  auto *a = new TFrame_IPControl(&w);
  const uint8_t in[4] = {192, 168, 100, 254};
  a->SetAddress(in);
  auto *b = new TFrame_IPControl(&w);
  b->SetEditMask("!999;1;_");
  b->SetAddress(in);
  auto *k = new TMaskEditWithEchoMode(&w);
  k->setText("hidden");
  l->addWidget(a);
  l->addWidget(b);
  l->addWidget(k);
  w.resize(200, 100);
  w.show();
  QVERIFY(SaveScreenshot(&w, "edit_controls"));
}

QTEST_MAIN(EditControlsTest)
#include "test_edit_controls.moc"
