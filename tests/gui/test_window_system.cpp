// The window system lmback and locpop choose: XWayland under a Wayland
// session that offers an X display, unless the user chose a platform.
#include <QProcess>
#include <QtTest>
#include <sys/resource.h>

#include "UWindowSystem.h"

// Three tests share no state. The two table-driven tests feed one row per call. The middle test
// changes the process environment and puts it back before it returns.
class WindowSystemTest : public QObject {
  Q_OBJECT
private slots:
  void choice_data();
  void choice();
  void environmentKeepsTheUsersChoice();
  void theProgramsAskForXWayland_data();
  void theProgramsAskForXWayland();
};

// Columns 0 to 4 are the inputs to XWaylandPlatform in call order: the user's QT_QPA_PLATFORM,
// WAYLAND_DISPLAY, XDG_SESSION_TYPE, DISPLAY, and whether a platform option was given. The last
// column is the expected answer. Rows expect "xcb;wayland" only when a Wayland sign (the socket
// name or the session type) meets an X display and the user chose nothing. Every other row expects
// an empty answer.
void WindowSystemTest::choice_data() {
  QTest::addColumn<QByteArray>("qpa");
  QTest::addColumn<QByteArray>("wayland");
  QTest::addColumn<QByteArray>("session");
  QTest::addColumn<QByteArray>("display");
  QTest::addColumn<bool>("option");
  QTest::addColumn<QByteArray>("chosen");
  // none is a null QByteArray and stands for an unset variable or an empty answer. xw puts xcb
  // first, so Qt tries X before it falls back to wayland.
  const QByteArray none, xw = "xcb;wayland";
  QTest::newRow("wayland session with XWayland") << none << QByteArray("wayland-0")
                                                 << QByteArray("wayland") << QByteArray(":0")
                                                 << false << xw;
  QTest::newRow("only WAYLAND_DISPLAY") << none << QByteArray("wayland-1") << none
                                        << QByteArray(":1") << false << xw;
  QTest::newRow("only the session type") << none << none << QByteArray("wayland")
                                         << QByteArray(":0") << false << xw;
  // An X display alone is not enough: without a Wayland socket or session type the expected answer
  // is empty.
  QTest::newRow("X11 session") << none << none << QByteArray("x11") << QByteArray(":0") << false
                               << none;
  QTest::newRow("no X display: Qt's choice") << none << QByteArray("wayland-0")
                                             << QByteArray("wayland") << none << false << none;
  QTest::newRow("user's QT_QPA_PLATFORM=wayland")
      << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray("wayland")
      << QByteArray(":0") << false << none;
  QTest::newRow("user's -platform option") << none << QByteArray("wayland-0")
                                           << QByteArray("wayland") << QByteArray(":0") << true
                                           << none;
  QTest::newRow("console") << none << none << QByteArray("tty") << none << false << none;
}

void WindowSystemTest::choice() {
  QFETCH(QByteArray, qpa);
  QFETCH(QByteArray, wayland);
  QFETCH(QByteArray, session);
  QFETCH(QByteArray, display);
  QFETCH(bool, option);
  QFETCH(QByteArray, chosen);
  // Each row makes one call, and the whole result is compared, so "xcb;wayland" must match byte
  // for byte.
  QCOMPARE(XWaylandPlatform(qpa, wayland, session, display, option), chosen);
}

// The choice lives in QT_QPA_PLATFORM only until the application exists;
// a platform the user named (variable or option) is never replaced.
void WindowSystemTest::environmentKeepsTheUsersChoice() {
  // The three variables this test overwrites are saved here and restored at the end. A null entry
  // means the variable was unset and is unset again.
  const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"),
                              qgetenv("DISPLAY")};
  qunsetenv("QT_QPA_PLATFORM");
  qputenv("WAYLAND_DISPLAY", "wayland-0");
  qputenv("DISPLAY", ":0");
  // Writable char arrays, because the constructor takes argv as char pointers like main does.
  char prog[] = "locpop", dash[] = "--platform", name[] = "wayland";
  {
    char *argv[] = {prog, nullptr};
    // With no option and no user variable the choice is made: the variable holds "xcb;wayland"
    // while the object lives, and Done removes it again.
    TXWaylandChoice choice(1, argv);
    QVERIFY(choice.Chosen());
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb;wayland"));
    choice.Done();
    QVERIFY(!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
  }
  {
    char *argv[] = {prog, dash, name, nullptr};
    // The "--platform wayland" pair counts as the user's choice, so nothing is written.
    TXWaylandChoice choice(3, argv);
    QVERIFY(!choice.Chosen());
    QVERIFY(!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
  }
  // From here on the user's own variable is set; Done must leave it as it was.
  qputenv("QT_QPA_PLATFORM", "wayland");
  {
    char *argv[] = {prog, nullptr};
    TXWaylandChoice choice(1, argv);
    QVERIFY(!choice.Chosen());
    choice.Done();
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("wayland"));
  }
  const char *names[] = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"};
  // Restores or unsets each saved variable, so later tests see the environment they started with.
  for (int i = 0; i < 3; ++i) {
    if (saved[i].isNull()) qunsetenv(names[i]);
    else qputenv(names[i], saved[i]);
  }
}

// The programs themselves, started in a Wayland session whose compositor
// and X server do not exist: Qt names the platforms it will try, then gives
// up (the program aborts, without a core file). lmback and locpop try X
// first; a platform the user set stands; lm keeps Qt's own choice.
void WindowSystemTest::theProgramsAskForXWayland_data() {
  // The program columns come from the build's program paths. tried keeps the quotes Qt's plugin
  // log puts around the platform list.
  QTest::addColumn<QString>("program");
  QTest::addColumn<QString>("userPlatform");
  QTest::addColumn<QString>("tried");
  QTest::newRow("lmback") << LMBACK_PROGRAM << QString() << "\"xcb;wayland\"";
  QTest::newRow("locpop") << LOCPOP_PROGRAM << QString() << "\"xcb;wayland\"";
  QTest::newRow("locpop, user's wayland") << LOCPOP_PROGRAM << "wayland" << "\"wayland\"";
  QTest::newRow("lm") << LM_PROGRAM << QString() << "\"wayland;xcb\"";
}

void WindowSystemTest::theProgramsAskForXWayland() {
  QFETCH(QString, program);
  QFETCH(QString, userPlatform);
  QFETCH(QString, tried);
  // Serves as both XDG_RUNTIME_DIR and LUMETRA_ROOT, so the child sees a fresh, empty directory
  // that is removed when the test ends.
  QTemporaryDir runtime;
  QVERIFY(runtime.isValid());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The inherited variable is dropped so that only the row's userPlatform can name a platform.
  env.remove("QT_QPA_PLATFORM");
  if (!userPlatform.isEmpty()) env.insert("QT_QPA_PLATFORM", userPlatform);
  env.insert("XDG_SESSION_TYPE", "wayland");
  // Names that match no socket or display, so each platform Qt tries fails and the program ends.
  env.insert("WAYLAND_DISPLAY", "lumetra-test-no-such-compositor");
  env.insert("DISPLAY", ":lumetra-test-no-such-display");
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  env.insert("LUMETRA_ROOT", runtime.path());
  // This logging rule makes Qt print the "pluginNamesWithArguments" line that the check at the end
  // looks for.
  env.insert("QT_LOGGING_RULES", "qt.qpa.plugin=true");
  QProcess p;
  p.setProcessEnvironment(env);
  // Qt logs to stderr; merging the channels lets one readAll catch that line.
  p.setProcessChannelMode(QProcess::MergedChannels);
  // The modifier runs in the child before the program starts; a zero core limit keeps the expected
  // abort from leaving a core file.
  p.setChildProcessModifier([] {
    const rlimit none{0, 0};
    (void)setrlimit(RLIMIT_CORE, &none);
  });
  p.start(program, {});
  QVERIFY(p.waitForStarted());
  // The program must end by itself after every platform fails; two minutes is the limit.
  QVERIFY(p.waitForFinished(120000));
  const QString out = QString::fromLocal8Bit(p.readAll());
  // On failure the whole output is printed, to show which platforms were tried.
  QVERIFY2(out.contains("pluginNamesWithArguments " + tried), qPrintable(out));
}

QTEST_GUILESS_MAIN(WindowSystemTest)
#include "test_window_system.moc"
