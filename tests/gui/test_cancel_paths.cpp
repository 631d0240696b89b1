// Escape and the title bar's close button take exactly each dialog's Cancel
// path: a table over lm's dialogs, each shown against the test daemon and
// left once with Escape (pressed where the focus is) and once with close.
// What Cancel does beyond closing (the wizard's reload, the first-run
// window ending lm) is tested where it matters (test_first_window).
#include <QAbstractButton>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "FDlgBase.h"
#include "profile_test_util.h"

class CancelPathsTest : public QObject {
  Q_OBJECT
private slots:
  // One set of windows for every row (the first-run window's Cancel ends lm:
  // its rows come last).
  void initTestCase() {
    UsePrivatePorts();
    fx = std::make_unique<LmFixture>();
    QVERIFY(fx->Start());
  }
  void cleanupTestCase() {
    fx.reset();
    StopUIProxy();
  }

  void escapeAndCloseClickCancel_data();
  void escapeAndCloseClickCancel();
  void cancelHandlerThatRejectsDoesNotLoop();

private:
  std::unique_ptr<LmFixture> fx;
};

namespace {
// The dialog of TLmWindows by its member's name.
QDialog *DialogOf(TLmWindows &w, const QString &name) {
  const std::pair<const char *, QDialog *> all[] = {
      {"ProfileCreate", &w.ProfileCreate}, {"ProfileEdit", &w.ProfileEdit},
      {"AutoSwitch", &w.AutoSwitch},       {"Export", &w.Export},
      {"MacDetail", &w.MacDetail},         {"Import", &w.Import},
      {"FirstWindow", &w.FirstWindow},     {"CopyWireless", &w.CopyWireless},
      {"GlobalSettings", &w.GlobalSettings}, {"UserCredentials", &w.UserCredentials},
      {"SelectCertificate", &w.SelectCertificate}, {"WEP", &w.WEP},
      {"WPA", &w.WPA},                     {"Dlg80211", &w.Dlg80211},
      {"MultiProfiles", &w.MultiProfiles}};
  for (const auto &[n, d] : all)
    if (name == QLatin1String(n)) return d;
  return nullptr;
}
} // namespace

void CancelPathsTest::escapeAndCloseClickCancel_data() {
  QTest::addColumn<QString>("dialog");
  QTest::addColumn<QString>("cancel"); // its Cancel button's object name
  const std::pair<const char *, const char *> rows[] = {
      {"ProfileCreate", "Button_Cancel"},   {"ProfileEdit", "Button_Cancel"},
      {"AutoSwitch", "Button_Cancel"},      {"Export", "Button_Cancel"},
      {"MacDetail", "Button_Cancel"},       {"Import", "Button_Cancel"},
      {"CopyWireless", "Button_Cancel"},   {"GlobalSettings", "Button_Cancel"},
      {"UserCredentials", "Button_Close"}, {"SelectCertificate", "Button_Close"},
      {"WEP", "Btn_Cancel"},               {"WPA", "Btn_Cancel"},
      {"Dlg80211", "Btn_Cancel"},          {"MultiProfiles", "Button_Cancel"},
      {"FirstWindow", "fw_cancel"}};
  for (const auto &[d, c] : rows) {
    QTest::newRow(qPrintable(QString("%1, Escape").arg(d))) << QString(d) << QString(c);
    QTest::newRow(qPrintable(QString("%1, close button").arg(d))) << QString(d) << QString(c);
  }
}

void CancelPathsTest::escapeAndCloseClickCancel() {
  QFETCH(QString, dialog);
  QFETCH(QString, cancel);
  const bool escape = QString(QTest::currentDataTag()).endsWith("Escape");
  Boxes boxes;
  QDialog *d = DialogOf(*fx->w, dialog);
  QVERIFY(d);
  auto *button = d->findChild<QAbstractButton *>(cancel);
  QVERIFY(button);
  QSignalSpy clicked(button, &QAbstractButton::clicked);
  d->show();
  QVERIFY(QTest::qWaitForWindowExposed(d));
  d->activateWindow();
  (void)QTest::qWaitForWindowActive(d);
  if (escape) {
    QWidget *focus = d->focusWidget() ? d->focusWidget() : d;
    QTest::keyClick(focus, Qt::Key_Escape);
  } else {
    d->close(); // what the title bar's close button does
  }
  QCOMPARE(clicked.count(), 1);
  QTRY_VERIFY(!d->isVisible());
}

// A dialog whose Cancel handler calls reject() (or close()) itself ends
// once, without clicking Cancel again.
void CancelPathsTest::cancelHandlerThatRejectsDoesNotLoop() {
  TForm_DlgBase d;
  auto *cancel = new QPushButton("Cancel", &d);
  cancel->setObjectName("Button_Cancel");
  int runs = 0;
  connect(cancel, &QPushButton::clicked, &d, [&] {
    ++runs;
    d.close();
  });
  d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&d));
  QTest::keyClick(&d, Qt::Key_Escape);
  QCOMPARE(runs, 1);
  QVERIFY(!d.isVisible());
  QCOMPARE(d.result(), int(QDialog::Rejected));
  // A disabled Cancel: Escape does nothing, as a click would.
  d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&d));
  cancel->setEnabled(false);
  QTest::keyClick(&d, Qt::Key_Escape);
  QVERIFY(d.isVisible());
  QCOMPARE(runs, 1);
}

QTEST_MAIN(CancelPathsTest)
#include "test_cancel_paths.moc"
