// Every window of lm, lmback and locpop on the screens of today's laptops:
// run once on a 1366 x 768 screen and once at scale 2 (QT_SCALE_FACTOR=2,
// a 2732 x 1536 screen; see CMakeLists.txt). Each window (each page of the
// paged ones) must fit the screen, keep every visible control inside its
// parent, show its labels, buttons and check boxes without cutting their
// text, and, on the dense screen, show its pictures drawn for that density.
// Each state is saved as <build>/screenshots/fit_<scale>_<window>.png.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "FDlgBase.h"
#include "LmWindows.h"
#include "LmbackWindows.h"
#include "LocpopWindows.h"
#include "TAnimate.h"
#include "TUIProxy.h"
#include "TUIService.h"
#include "UColumns.h"
#include "UComMethods.h"
#include "UPicture.h"
#include "UService.h"
#include "common/settings.h"
#include "courier/courier.h"
#include "fake_daemon.h"
#include "gui_test_env.h"

namespace {

// A widget that is part of another control's inner workings (a list's
// viewport and items, a combo box's view, a tab bar's scroll buttons): the
// control lays these out itself.
bool Inner(const QWidget *w, const QWidget *window) {
  for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
    if (qobject_cast<const QAbstractScrollArea *>(p) || qobject_cast<const QTabBar *>(p) ||
        p->inherits("QComboBox") || p->inherits("QAbstractSpinBox"))
      return true;
  return false;
}

QString Name(const QWidget *w) {
  return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                   : w->objectName();
}

QString PlainText(QString text) {
  text.remove(QRegularExpression(QStringLiteral("&(?=[^&])")));
  return text;
}

// What is wrong with the window as it shows now; empty when nothing.
QStringList Faults(QWidget *window) {
  QStringList faults;
  const QScreen *screen = window->screen();
  const QRect area = screen->availableGeometry();
  if (window->frameGeometry().width() > area.width() ||
      window->frameGeometry().height() > area.height())
    faults << QStringLiteral("window %1x%2 larger than the screen %3x%4")
                  .arg(window->frameGeometry().width())
                  .arg(window->frameGeometry().height())
                  .arg(area.width())
                  .arg(area.height());
  const qreal ratio = window->devicePixelRatioF();
  // Column headings of the report lists.
  for (QHeaderView *header : window->findChildren<QHeaderView *>()) {
    if (header->orientation() != Qt::Horizontal || !header->isVisibleTo(window) ||
        !header->model())
      continue;
    for (int i = 0; i < header->count(); ++i) {
      if (header->isSectionHidden(i) || header->sectionSize(i) == 0) continue;
      const QString text = header->model()->headerData(i, Qt::Horizontal).toString();
      const int need =
          header->fontMetrics().horizontalAdvance(text) +
          2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
      if (need > header->sectionSize(i))
        faults << QStringLiteral("%1: heading \"%2\" cut: needs %3, has %4")
                      .arg(Name(header->parentWidget()), text)
                      .arg(need)
                      .arg(header->sectionSize(i));
    }
  }
  const auto children = window->findChildren<QWidget *>();
  for (QWidget *w : children) {
    if (!w->isVisibleTo(window) || w->isWindow() || Inner(w, window)) continue;
    const QWidget *parent = w->parentWidget();
    if (!parent->rect().contains(w->geometry()))
      faults << QStringLiteral("%1 (%2,%3 %4x%5) outside %6 (%7x%8)")
                    .arg(Name(w))
                    .arg(w->x())
                    .arg(w->y())
                    .arg(w->width())
                    .arg(w->height())
                    .arg(Name(parent))
                    .arg(parent->width())
                    .arg(parent->height());
    if (auto *label = qobject_cast<QLabel *>(w)) {
      if (!label->pixmap().isNull()) {
        if (label->pixmap().devicePixelRatio() < ratio)
          faults << QStringLiteral("%1: picture drawn for ratio %2 on a screen of ratio %3")
                        .arg(Name(w))
                        .arg(label->pixmap().devicePixelRatio())
                        .arg(ratio);
        continue;
      }
      if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText)
        continue;
      const QSize need = label->minimumSizeHint();
      if (need.width() > label->width() || need.height() > label->height())
        faults << QStringLiteral("%1 \"%2\" cut: needs %3x%4, has %5x%6")
                      .arg(Name(w), label->text())
                      .arg(need.width())
                      .arg(need.height())
                      .arg(label->width())
                      .arg(label->height());
    } else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
      auto *b = static_cast<QAbstractButton *>(w);
      if (b->text().isEmpty() || b->inherits("TWrapCheckBox")) continue;
      if (b->sizeHint().width() > b->width())
        faults << QStringLiteral("%1 \"%2\" cut: needs %3, has %4")
                      .arg(Name(w), b->text())
                      .arg(b->sizeHint().width())
                      .arg(b->width());
    } else if (auto *b = qobject_cast<QPushButton *>(w)) {
      if (b->text().isEmpty()) continue;
      const int need = b->fontMetrics().horizontalAdvance(PlainText(b->text())) +
                       (b->icon().isNull() ? 0 : b->iconSize().width() + 4) + 4;
      if (need > b->width())
        faults << QStringLiteral("%1 \"%2\" cut: needs %3, has %4")
                      .arg(Name(w), b->text())
                      .arg(need)
                      .arg(b->width());
    }
  }
  return faults;
}

QString Scale() {
  return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("scale2")
                                                     : QStringLiteral("1366x768");
}

} // namespace

class ScreenFitTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }

  void theScreenIsTheOneAskedFor();
  void lmWindows();
  void lmbackWindows();
  void locpopWindows();
  void lmPicturesOnTheDenseScreen();
  void theCheckSeesCutTexts();

private:
  // Shows window, checks it (and each page of its page controls), saves
  // its pictures, hides it again. Faults go into m_faults.
  void Check(QWidget *window, const QString &name);
  void CheckNow(QWidget *window, const QString &name);

  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<FakeDaemon> fake;
  std::unique_ptr<MessageRecorder> msgs;
  QStringList m_faults;
};

void ScreenFitTest::initTestCase() {
  UsePrivatePorts();
  StartUIProxy();
}

void ScreenFitTest::init() {
  sandbox = std::make_unique<TestSandbox>(true);
  // No radio command or script runs for real.
  SetRootRunner([](const std::string &) { return 0; });
  msgs = std::make_unique<MessageRecorder>(QMessageBox::No);
  fake = std::make_unique<FakeDaemon>();
  fake->AddProfile("Office", LINK_ETHERNET);
  fake->AddProfile("Home", LINK_WIRELESS);
  fake->AddProfile("Airport lounge", LINK_AUTO);
  fake->SetCurrent("Office");
  fake->SetStatus(*MakeStatus("Office", LINK_ETHERNET, 0, 2, 100));
  QVERIFY(fake->Start());
  m_faults.clear();
}

void ScreenFitTest::cleanup() {
  SetRefreshTarget({});
  fake.reset();
  Com_Finalize();
  msgs.reset();
  SetRootRunner({});
  sandbox.reset();
}

void ScreenFitTest::CheckNow(QWidget *window, const QString &name) {
  QCoreApplication::processEvents();
  for (const QString &f : Faults(window)) m_faults << name + ": " + f;
  if (!SaveScreenshot(window, QStringLiteral("fit_%1_%2").arg(Scale(), name)))
    m_faults << name + ": no screenshot";
}

void ScreenFitTest::Check(QWidget *window, const QString &name) {
  window->show();
  if (!QTest::qWaitForWindowExposed(window)) {
    m_faults << name + ": not shown";
    return;
  }
  // Every page of a paged window, whatever the page order allows.
  QTabWidget *pages = nullptr;
  for (QTabWidget *t : window->findChildren<QTabWidget *>())
    if (t->isVisibleTo(window) && (!pages || t->count() > pages->count())) pages = t;
  if (pages && pages->count() > 1) {
    const int was = pages->currentIndex();
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      CheckNow(window, QStringLiteral("%1_page%2").arg(name).arg(i));
    }
    pages->setCurrentIndex(was);
  } else {
    CheckNow(window, name);
  }
  window->hide();
}

void ScreenFitTest::theScreenIsTheOneAskedFor() {
  const QScreen *screen = QGuiApplication::primaryScreen();
  QCOMPARE(screen->geometry().size(), QSize(1366, 768));
  QCOMPARE(screen->devicePixelRatio(), Scale() == "scale2" ? 2.0 : 1.0);
}

void ScreenFitTest::lmWindows() {
  SetGuiProgram(GuiProgram::Lm);
  StartRefreshService();
  Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0);
  {
    TLmWindows w;
    LinkMainWindow(w);
    TForm_Main *main = &w.Main;
    SetRefreshTarget({main, [main](const ProfileStatus &s) { return main->AcceptStatus(s); },
                      [main] { main->RefreshStatus(); }});
    QVERIFY(w.Main.Start());
    CheckNow(&w.Main, QStringLiteral("main"));
    for (QWidget *window : w.All())
      if (window != &w.Main) Check(window, window->objectName());
    SetRefreshTarget({});
  }
  StopRefreshService();
  if (!m_faults.isEmpty()) QFAIL(qPrintable(m_faults.join('\n')));
}

void ScreenFitTest::lmbackWindows() {
  SetGuiProgram(GuiProgram::LmBack);
  WriteBoolSetting(SettingFilePath(), "displayProcess=", true);
  TLmbackWindows w;
  // The progress window with both step lines and the Fix button.
  TForm_Progress &p = w.Progress;
  p.Label_ProfileName->setText(QStringLiteral("Airport lounge"));
  p.Label_Title->setText(QStringLiteral("Connection Failed."));
  p.Label_StageInfo1->setText(QStringLiteral("Enabling the network adapter ..."));
  p.Label_StageInfo2->setText(QStringLiteral("Enabling the network adapter ..."));
  p.Animate1->SetFileName(PicturePath(QStringLiteral("prog_suc.gif")));
  p.Animate2->SetFileName(PicturePath(QStringLiteral("prog_fai.gif")));
  p.Animate2->show();
  p.Label_StageInfo2->show();
  p.Button_Fix->show();
  for (QWidget *window : w.All())
    if (window != &w.DlgBase) Check(window, window->objectName());
  if (!m_faults.isEmpty()) QFAIL(qPrintable(m_faults.join('\n')));
}

void ScreenFitTest::locpopWindows() {
  SetGuiProgram(GuiProgram::Locpop);
  sandbox->SetRfKill("0");
  WriteBoolSetting(SettingFilePath(), KEY_ALLOW_LOCPOP, true);
  TLocpopWindows w;
  CentreOnScreen(&w.FnBase);
  for (QWidget *window : w.All())
    if (window != &w.DlgBase) Check(window, window->objectName());
  if (!m_faults.isEmpty()) QFAIL(qPrintable(m_faults.join('\n')));
}

// On the dense screen the pictures come from the files drawn at twice the
// size: a status strip's frames keep their size on the screen and carry
// twice the pixels.
void ScreenFitTest::lmPicturesOnTheDenseScreen() {
  const bool dense = qApp->devicePixelRatio() > 1.0;
  TAnimate strip;
  strip.resize(64, 64);
  QVERIFY(strip.SetFileName(PicturePath(QStringLiteral("sys_cntd.gif"))));
  QCOMPARE(strip.FrameCount(), 4);
  const QPixmap frame = strip.pixmap();
  QCOMPARE(frame.deviceIndependentSize(), QSizeF(64, 64));
  QCOMPARE(frame.devicePixelRatio(), dense ? 2.0 : 1.0);
  const QPixmap headline = LoadPicture(QStringLiteral(":/lm/headline.png"));
  QCOMPARE(headline.deviceIndependentSize(), QSizeF(794, 39));
  QCOMPARE(headline.devicePixelRatio(), dense ? 2.0 : 1.0);
  // The program icon has its large picture too.
  if (dense) QCOMPARE(ProgramIcon().pixmap(QSize(64, 64), 2.0).size(), QSize(128, 128));
}

// The check itself sees what it is there for: a cut label, button and
// check box, a control outside its window and a picture too coarse for the
// screen.
void ScreenFitTest::theCheckSeesCutTexts() {
  QWidget window;
  window.resize(200, 100);
  auto *label = new QLabel(QStringLiteral("Connection Successful."), &window);
  label->setGeometry(5, 5, 40, 20);
  auto *button = new QPushButton(QStringLiteral("&Diagnostic Tools"), &window);
  button->setGeometry(5, 30, 30, 28);
  auto *check = new QCheckBox(QStringLiteral("Enable automatic switching"), &window);
  check->setGeometry(5, 60, 60, 20);
  auto *outside = new QLabel(QStringLiteral("x"), &window);
  outside->setGeometry(190, 90, 40, 20);
  QPixmap coarse(8, 8);
  coarse.fill(Qt::red);
  auto *picture = new QLabel(&window);
  picture->setPixmap(coarse);
  picture->setGeometry(100, 5, 8, 8);
  auto *list = new QTreeWidget(&window);
  list->setGeometry(120, 5, 70, 60);
  list->setHeaderLabels({QStringLiteral("Signal Strengh"), QStringLiteral("Channel")});
  list->setColumnWidth(0, 30);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QString faults = Faults(&window).join('\n');
  QVERIFY2(faults.contains("heading \"Signal Strengh\" cut"), qPrintable(faults));
  // Widened to their headings, the columns are no longer cut.
  FitColumnsToHeadings(&window);
  QVERIFY(!Faults(&window).join('\n').contains("heading"));
  faults = Faults(&window).join('\n');
  QVERIFY2(faults.contains("\"Connection Successful.\" cut"), qPrintable(faults));
  QVERIFY2(faults.contains("\"&Diagnostic Tools\" cut"), qPrintable(faults));
  QVERIFY2(faults.contains("\"Enable automatic switching\" cut"), qPrintable(faults));
  QVERIFY2(faults.contains("outside"), qPrintable(faults));
  QCOMPARE(faults.contains("picture drawn for ratio 1"), window.devicePixelRatioF() > 1.0);
}

QTEST_MAIN(ScreenFitTest)
#include "test_screen_fit.moc"
