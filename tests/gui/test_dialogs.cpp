// The shared dialogs: base forms, the profile chooser and the radio notice.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <cstring>
#include <memory>

#include "FBasic.h"
#include "FDlgBase.h"
#include "FDlgRadioControl.h"
#include "FMultiProfiles.h"
#include "FProgress.h"
#include "FrameHeadline.h"
#include "TAnimate.h"
#include "UService.h"
#include "gui_test_env.h"

// Qt Test fixture for the shared dialogs; each test function runs inside a new TestSandbox made in
// init and dropped in cleanup.
class DialogsTest : public QObject {
  Q_OBJECT
private slots:
  void init() { sandbox = std::make_unique<TestSandbox>(true); }
  // The GUI program is set back to Lm before the sandbox goes, so a test that switches to Locpop
  // (radioNotice) cannot carry that setting into the next test.
  void cleanup() {
    SetGuiProgram(GuiProgram::Lm);
    sandbox.reset();
  }
  void baseForms();
  void chooserListsCandidates();
  void chooserNeverReadsOutsideItsNames();
  void chooserWithoutSelectionCannotConfirm();
  void chooserCancelKeepsChosen();
  void radioNotice();
  void placementAcrossShows();

private:
  std::unique_ptr<TestSandbox> sandbox;
};

// A base form has a fixed size: equal minimum and maximum sizes mean it cannot be resized, and the
// headline frame spans its full width at the top.
void DialogsTest::baseForms() {
  TForm_Basic basic;
  basic.SetHeadline("Connection Status");
  basic.show();
  QVERIFY(QTest::qWaitForWindowExposed(&basic));
  QCOMPARE(basic.size(), QSize(794, 500));
  QCOMPARE(basic.minimumSize(), basic.maximumSize());
  QCOMPARE(basic.Frame_Headline->geometry(), QRect(0, 0, 794, 39));
  QCOMPARE(basic.Frame_Headline->Label_Headline->text(), QString("Connection Status"));
  QVERIFY(basic.Frame_Headline->Label_Headline->font().bold());
  QVERIFY(!basic.Frame_Headline->Image_Headline->pixmap().isNull());
  QVERIFY(!basic.windowIcon().isNull());

  // Never shown; title, minimum size and font are checked as construction leaves them.
  TForm_DlgBase dlg;
  QCOMPARE(dlg.windowTitle(), QString("Form_DlgBase"));
  QCOMPARE(dlg.minimumSize(), QSize(600, 520));
  QCOMPARE(dlg.font().family(), QString("Serif"));
  QCOMPARE(dlg.font().pointSize(), 12);
}

namespace {
// Builds a list whose bytes are all zeroed first, then names slots 0 to min(count, 64) - 1
// "Profile i"; Count is cut to uint8_t, and snprintf bounded by the slot size always terminates
// each name.
MultiProfileList Candidates(int count) {
  MultiProfileList list;
  std::memset(&list, 0, sizeof list);
  list.Count = static_cast<uint8_t>(count);
  for (int i = 0; i < std::min(count, 64); ++i)
    std::snprintf(list.names[i], sizeof list.names[i], "Profile %d", i);
  return list;
}
} // namespace

void DialogsTest::chooserListsCandidates() {
  TForm_MultiProfiles dlg;
  QCOMPARE(dlg.windowTitle(), QString("MultiProfiles"));
  QCOMPARE(dlg.size(), QSize(450, 300));
  QCOMPARE(dlg.Memo_Tips->toPlainText(),
           QString("Lumetra has found two or more Location Profiles that uses the selected "
                   "Network Name.\n\nSelect a Location Profile and click Connect."));
  // Rows are checked only after show, and the next test sets Count and Names directly before show,
  // so the rows come from those fields at show time.
  dlg.Fill(Candidates(3), "CoffeeNet");
  dlg.show();
  QCOMPARE(dlg.LstVw_Profiles->topLevelItemCount(), 3);
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(dlg.LstVw_Profiles->topLevelItem(i)->text(0), QString("Profile %1").arg(i));
    QCOMPARE(dlg.LstVw_Profiles->topLevelItem(i)->text(1), QString("CoffeeNet"));
  }
  // The first row is current without a click, so Connect works at once when there are candidates.
  QCOMPARE(dlg.LstVw_Profiles->currentItem(), dlg.LstVw_Profiles->topLevelItem(0));
  // The given 180 pixels, or the heading's width where that is wider.
  QVERIFY(dlg.LstVw_Profiles->columnWidth(0) >= 180);
  dlg.LstVw_Profiles->setCurrentItem(dlg.LstVw_Profiles->topLevelItem(2));
  dlg.Button_Conncet->click();
  QCOMPARE(dlg.result(), int(QDialog::Accepted));
  QCOMPARE(dlg.Chosen, 2);
  QCOMPARE(dlg.ChosenName(), std::string("Profile 2"));
}

// A Count of 200 with the last name filled to all 129 bytes and no terminator: the list must stop
// at 64 rows and read no byte past that slot.
void DialogsTest::chooserNeverReadsOutsideItsNames() {
  TForm_MultiProfiles dlg;
  // A count beyond the table shows the 64 names the table holds.
  dlg.Count = 200;
  for (int i = 0; i < 64; ++i)
    std::snprintf(dlg.Names[i], 129, "P%d", i);
  std::memset(dlg.Names[63], 'x', 129); // no terminator in the last name
  dlg.show();
  QCOMPARE(dlg.LstVw_Profiles->topLevelItemCount(), 64);
  // Exactly 129 'x' characters show that the last name is read only up to the end of its slot.
  QCOMPARE(dlg.LstVw_Profiles->topLevelItem(63)->text(0), QString(129, 'x'));
  // Chosen values above or below the rows give an empty name rather than an out-of-range read.
  dlg.Chosen = 100;
  QCOMPARE(dlg.ChosenName(), std::string());
  dlg.Chosen = -1;
  QCOMPARE(dlg.ChosenName(), std::string());
}

// With zero candidates there is no current row, so Connect is disabled and even a direct call
// leaves the dialog open and Chosen at its initial -1.
void DialogsTest::chooserWithoutSelectionCannotConfirm() {
  TForm_MultiProfiles dlg;
  dlg.Fill(Candidates(0), "CoffeeNet");
  dlg.show();
  QCOMPARE(dlg.LstVw_Profiles->topLevelItemCount(), 0);
  QVERIFY(!dlg.Button_Conncet->isEnabled());
  dlg.Button_ConncetClick(); // even when called directly
  QVERIFY(dlg.isVisible());
  QCOMPARE(dlg.Chosen, -1);
}

void DialogsTest::chooserCancelKeepsChosen() {
  TForm_MultiProfiles dlg;
  // Chosen is set before Fill, which leaves it alone.
  dlg.Chosen = 1;
  dlg.Fill(Candidates(3), "CoffeeNet");
  // The queued click runs only once exec has started its event loop; clicked before exec, nothing
  // would ever end the loop.
  QTimer::singleShot(0, dlg.Button_Cancel, &QPushButton::click);
  QCOMPARE(dlg.exec(), int(QDialog::Rejected));
  QCOMPARE(dlg.Chosen, 1);
}

void DialogsTest::radioNotice() {
  {
    TForm_RadioControl radio;
    QCOMPARE(radio.windowTitle(), QString("Wireless Radio Control"));
    QCOMPARE(radio.size(), QSize(561, 130));
    QVERIFY(radio.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(radio.Memo_tip->toPlainText(),
             QString("The hardware wireless radio switch must be in the \n"
                     "on position to use the wireless radios."));
    QCOMPARE(radio.Animate_Prompt->FrameCount(), 4);
    radio.show();
    // The prompt animation runs only once the notice is shown.
    QVERIFY(radio.Animate_Prompt->Active());
    radio.Btn_OK->click();
    QVERIFY(!radio.isVisible());
  }
  SetGuiProgram(GuiProgram::Locpop);
  // The stay-on-top flag is decided when the dialog is made, so a new instance is needed after the
  // switch to Locpop.
  TForm_RadioControl radio;
  QVERIFY(!(radio.windowFlags() & Qt::WindowStaysOnTopHint));
}

// A dialog is centred on every show unless told otherwise: centred on its
// first show only (later shows keep where it was moved), or fixed (lmback's
// progress window at 50, 50, whatever happened in between).
void DialogsTest::placementAcrossShows() {
  // Hiding and showing again makes the placement rule run a second time; returns whether the
  // window was exposed.
  auto showAgain = [](QWidget &d) {
    d.hide();
    d.show();
    return QTest::qWaitForWindowExposed(&d);
  };
  TForm_DlgBase every;
  every.show();
  QVERIFY(QTest::qWaitForWindowExposed(&every));
  const QPoint centred = every.pos();
  every.move(centred + QPoint(40, 30));
  QVERIFY(showAgain(every));
  QCOMPARE(every.pos(), centred);

  TForm_DlgBase once;
  once.SetPlacement(TForm_DlgBase::Placement::CentreFirstShow);
  once.show();
  QVERIFY(QTest::qWaitForWindowExposed(&once));
  // Moved after its first show; a dialog centred only on its first show must keep this spot.
  once.move(once.pos() + QPoint(40, 30));
  const QPoint moved = once.pos();
  QVERIFY(showAgain(once));
  QCOMPARE(once.pos(), moved);

  TForm_Progress progress;
  QCOMPARE(progress.CurrentPlacement(), TForm_DlgBase::Placement::Fixed);
  progress.show();
  QVERIFY(QTest::qWaitForWindowExposed(&progress));
  QCOMPARE(progress.pos(), QPoint(50, 50));
  // Under the fixed placement, any move between shows is undone on the next show.
  progress.move(300, 200);
  QVERIFY(showAgain(progress));
  QCOMPARE(progress.pos(), QPoint(50, 50));
}

// QTEST_MAIN supplies main() with a QApplication; the moc include is needed because the Q_OBJECT
// class is declared in this file.
QTEST_MAIN(DialogsTest)
#include "test_dialogs.moc"
