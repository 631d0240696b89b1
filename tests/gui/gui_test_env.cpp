#include "gui_test_env.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>

#include "ULineRunner.h"
#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/fields.h"
#include "courier/origin.h"

TestSandbox::TestSandbox(bool pictures) : m_dir(QDir::tempPath() + "/lmgui-XXXXXX") {
  // Set for the sandbox's lifetime so the programs under test resolve every installed path below
  // the temporary folder.
  setenv("LUMETRA_ROOT", Root().c_str(), 1);
  for (const char *d :
       {"/opt/orvex/lm/cfg", "/opt/orvex/lm/location", "/opt/orvex/lm/bin/resource/gifs"})
    QDir().mkpath(QString::fromStdString(Path(d)));
  Write("/opt/orvex/lm/cfg/lminited", "1\n");
  // The help pages as installed.
  QFile::link(QStringLiteral(LM_SOURCE_DIR "/dist/help"),
              QString::fromStdString(Path("/opt/orvex/lm/help")));
  if (pictures) {
    QDir src(QStringLiteral(LM_SOURCE_DIR "/gui/lm/resources/gifs"));
    for (const QString &f : src.entryList({"*.png"}, QDir::Files))
      QFile::copy(src.filePath(f),
                  QString::fromStdString(Path("/opt/orvex/lm/bin/resource/gifs/")) + f);
  }
}

TestSandbox::~TestSandbox() {
  // Unset rather than restored, so any value from before the sandbox is lost.
  unsetenv("LUMETRA_ROOT");
}

std::string TestSandbox::Root() const {
  return m_dir.path().toStdString();
}

std::string TestSandbox::Path(const std::string &abs) const {
  // Plain concatenation, so abs must start with "/", for example a root of "/tmp/lmgui-ab12" plus
  // "/sys" gives "/tmp/lmgui-ab12/sys".
  return Root() + abs;
}

void TestSandbox::Write(const std::string &abs, const std::string &content) const {
  QString path = QString::fromStdString(Path(abs));
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  // A file that cannot be opened is skipped silently.
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    f.write(content.data(), static_cast<qint64>(content.size()));
}

void TestSandbox::SetRfKill(const std::string &state) const {
  // The whole sys tree is removed first, so at most one driver file exists, and an empty state
  // leaves none.
  QDir(QString::fromStdString(Path("/sys"))).removeRecursively();
  if (!state.empty()) Write("/sys/bus/pci/drivers/ipw3945/0000:03:00.0/rf_kill", state + "\n");
}

void UsePrivatePorts() {
  // Two ports per program; keep clear of other runs on this host.
  int offset = 20000 + (static_cast<int>(getpid()) % 15000) * 2;
  setenv("LUMETRA_PORT_OFFSET", std::to_string(offset).c_str(), 1);
}

bool SendAsDaemon(int port, const QByteArray &bytes) {
  return courier_send_to_port(port, bytes.constData(), static_cast<size_t>(bytes.size())) == 0;
}

namespace {
// Sends from a new socket bound to a privileged port when bindable (the
// first one from 1023 down), else to none (a high port). The port used, or
// -errno.
int SendFromSocket(int port, const char *data, size_t len, bool tryPrivileged) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -errno;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Tries source ports from 1023 down and stops at the first that binds. If none binds, the socket
  // stays unbound and sendto picks a high ephemeral port.
  for (int p = 1023; tryPrivileged && p >= 1; --p) {
    sa.sin_port = htons(static_cast<uint16_t>(p));
    if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0) break;
  }
  sa.sin_port = htons(static_cast<uint16_t>(port));
  int r = -1;
  if (sendto(fd, data, len, 0, reinterpret_cast<sockaddr *>(&sa), sizeof sa) ==
      static_cast<ssize_t>(len)) {
    sockaddr_in me{};
    socklen_t n = sizeof me;
    // Reports the source port actually used, or 0 when getsockname fails.
    r = getsockname(fd, reinterpret_cast<sockaddr *>(&me), &n) == 0 ? ntohs(me.sin_port) : 0;
  } else {
    r = -errno;
  }
  // Kept open a moment, so that a receiver looking the port up finds it.
  timespec ts{0, 300 * 1000 * 1000};
  (void)nanosleep(&ts, nullptr);
  (void)close(fd);
  return r;
}
} // namespace

bool SendFromHighPort(int port, const QByteArray &bytes) {
  // Counts only a whole datagram with a known port as sent.
  return SendFromSocket(port, bytes.constData(), static_cast<size_t>(bytes.size()), false) > 0;
}

std::string SendAsOtherUser(int port, const QByteArray &bytes) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return "no pipe";
  const char *data = bytes.constData();
  const size_t len = static_cast<size_t>(bytes.size());
  pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    // Only system calls from here on.
    int r[2] = {0, 0};
    const gid_t g = 4001;
    // Groups are dropped first, while the child is still privileged, then the gid, then the uid;
    // the getuid check confirms the switch took hold. r[0] = 1 marks this failure and r[1] carries
    // errno.
    if (setgroups(1, &g) != 0 || setgid(4001) != 0 || setuid(4001) != 0 || getuid() != 4001) {
      r[0] = 1;
      r[1] = errno;
    } else {
      // r[1] carries the source port or a negative errno.
      r[1] = SendFromSocket(port, data, len, true);
    }
    (void)!write(fds[1], r, sizeof r);
    // _exit skips the exit handlers and destructors inherited from the parent.
    _exit(0);
  }
  (void)close(fds[1]);
  int r[2] = {0, 0};
  ssize_t n;
  do {
    n = read(fds[0], r, sizeof r);
  } while (n < 0 && errno == EINTR);
  (void)close(fds[0]);
  int status = 0;
  (void)waitpid(pid, &status, 0);
  if (n != static_cast<ssize_t>(sizeof r)) return "the child said nothing";
  if (r[0] == 1) return std::string("could not become uid 4001: ") + strerror(r[1]);
  // A port of 0 means getsockname failed, and it is reported through strerror(0).
  if (r[1] <= 0) return std::string("not sent: ") + strerror(-r[1]);
  return "sent from " + std::to_string(r[1]);
}

MessageRecorder::MessageRecorder(QMessageBox::StandardButton a) : answer(a) {
  SetMessageResponder([this](const QString &text, MsgKind, QMessageBox::StandardButtons buttons) {
    texts << text;
    // Returns answer when the box offers it, otherwise Ok; for example, answer Yes on an Ok-only
    // box returns Ok.
    return (buttons & answer) ? answer : QMessageBox::Ok;
  });
}

MessageRecorder::~MessageRecorder() {
  // Clearing the responder stops recording for message boxes shown after the recorder is gone.
  SetMessageResponder({});
}

namespace {
qint64 MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Nanoseconds this thread has spent waiting for a CPU (schedstat field 2).
qint64 RunQueueWaitNs() {
  QFile f(QStringLiteral("/proc/thread-self/schedstat"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  // Takes the second space-separated field; when the file is missing or short it returns 0, and
  // the meter then counts all elapsed time.
  return parts.size() > 1 ? parts[1].trimmed().toLongLong() : 0;
}
} // namespace

void StallMeter::Start() {
  m_lastNs = MonotonicNs();
  m_lastWaitNs = RunQueueWaitNs();
  // Must run before the first Tick, or that Tick measures from time 0.
  m_worstNs = 0;
}

void StallMeter::Tick() {
  const qint64 now = MonotonicNs(), wait = RunQueueWaitNs();
  // Wall time between ticks minus the run-queue wait in the same span, for example 50 ms elapsed
  // with 30 ms spent waiting counts as 20 ms.
  m_worstNs = std::max(m_worstNs, (now - m_lastNs) - (wait - m_lastWaitNs));
  m_lastNs = now;
  m_lastWaitNs = wait;
}

QString ScreenshotDir() {
  return QStringLiteral(LM_BINARY_DIR "/screenshots");
}

bool SaveScreenshot(QWidget *window, const QString &name) {
  if (!window) return false;
  // Pending paint events run first so the grab shows the window's current state.
  QCoreApplication::processEvents();
  QDir().mkpath(ScreenshotDir());
  const QPixmap shot = window->grab();
  return !shot.isNull() && shot.save(ScreenshotDir() + "/" + name + ".png");
}

namespace {
// Emits scripted lines from a timer, then Ended.
class ScriptedSource : public TLineSource {
public:
  ScriptedSource(QStringList lines, int intervalMs, int exitCode)
      : m_lines(std::move(lines)), m_interval(intervalMs) {
    ExitCode = exitCode;
  }
  bool Start() override {
    // The first line also waits one interval; every line is emitted from a timer on the event loop
    // of the thread that owns the source.
    QTimer::singleShot(m_interval, this, [this] { Next(); });
    return true;
  }

private:
  void Next() {
    // With two lines at 100 ms, the lines come at 100 and 200 ms and Ended follows at 300 ms.
    if (m_lines.isEmpty()) {
      emit Ended();
      return;
    }
    emit LineRead(m_lines.takeFirst().toUtf8());
    QTimer::singleShot(m_interval, this, [this] { Next(); });
  }
  QStringList m_lines;
  int m_interval;
};
} // namespace

ScriptedLines::ScriptedLines() {
  SetLineSourceFactory([this](const std::string &cmdline) -> TLineSource * {
    commands << QString::fromStdString(cmdline);
    for (const Entry &e : m_entries)
      if (cmdline.rfind(e.prefix, 0) == 0) return new ScriptedSource(e.lines, e.intervalMs, e.exitCode);
    return new ScriptedSource({}, 0, 0);
  });
}

ScriptedLines::~ScriptedLines() {
  SetLineSourceFactory({});
}

void ScriptedLines::Script(const std::string &prefix, const QStringList &lines, int intervalMs,
                           int exitCode) {
  m_entries.push_back({prefix, lines, intervalMs, exitCode});
}

bool MainThreadAnswers(int ms) {
  struct State {
    std::mutex m;
    std::condition_variable cv;
    bool ran = false;
  };
  // Shared with the queued lambda, so the state outlives a timed-out wait when the call runs
  // later.
  auto st = std::make_shared<State>();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [st] {
        std::lock_guard<std::mutex> l(st->m);
        st->ran = true;
        st->cv.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> l(st->m);
  return st->cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return st->ran; });
}

void SetName(char (&field)[LM_NAME_LEN], const std::string &name) {
  lm_set_text(field, name);
}

std::unique_ptr<ProfileStatus> MakeStatus(const std::string &name, int32_t linkType,
                                          int adapterIndex, int status, int quality) {
  auto s = std::make_unique<ProfileStatus>();
  std::memset(s.get(), 0, sizeof *s);
  lm_new_profile(s->profile);
  SetName(s->profile.ProfileName, name);
  s->profile.LinkType = linkType;
  s->AdapterCount = 2;
  s->AdapterIndex = static_cast<uint8_t>(adapterIndex);
  AdapterStatus &e = s->adapters[0];
  lm_set_text(e.Description, "Intel PRO/1000 MT");
  lm_set_text(e.Interface, "eth0");
  e.Kind = 0;
  e.Speed = 232;
  e.Quality = 100;
  AdapterStatus &w = s->adapters[1];
  lm_set_text(w.Description, "Intel PRO/Wireless 3945ABG");
  lm_set_text(w.Interface, "wlan0");
  w.Kind = 1;
  w.Speed = 11;
  w.Quality = 100;
  AdapterStatus &a = s->adapters[adapterIndex];
  a.Status = static_cast<uint8_t>(status);
  a.Quality = static_cast<uint8_t>(quality);
  lm_text_to_ip(adapterIndex == 0 ? "10.231.1.50" : "10.231.2.77", s->profile.IpAddress);
  return s;
}

void WhenModal(QWidget *window, std::function<void()> fn) {
  auto *timer = new QTimer(window);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, window, [window, timer, fn] {
    // Polls until the window is visible and is the active modal widget, then stops and deletes the
    // timer so fn runs only once. The timer is parented to the window and goes away with it if the
    // window never becomes modal.
    if (!window->isVisible() || QApplication::activeModalWidget() != window) return;
    timer->stop();
    timer->deleteLater();
    fn();
  });
  timer->start();
}

void ChooseFile(QFileDialog *dialog, const QString &file) {
  WhenModal(dialog, [dialog, file] {
    // Typed as a user would: selectFile() leaves the name field alone while
    // it has the focus, and its selection waits for the folder to load.
    if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
      edit->setText(file);
    else
      dialog->selectFile(file);
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

HelpPrograms::HelpPrograms(const QStringList &programs)
    : m_dir(QDir::tempPath() + "/lmgui-path-XXXXXX"), m_path(qgetenv("PATH")) {
  for (const QString &name : programs) {
    QFile f(m_dir.filePath(name));
    if (f.open(QIODevice::WriteOnly)) f.write("#!/bin/sh\nexit 0\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  qputenv("PATH", m_dir.path().toLocal8Bit());
}

HelpPrograms::~HelpPrograms() {
  qputenv("PATH", m_path);
}
