/*
 * Runs a command line through a line source and spins a nested event loop until the source ends or
 * Stop() quits it. Run copies the test factory under its mutex, or else builds a
 * ProcessLineSource. That source buffers bash's standard output and emits whole lines, then Ended
 * with the exit code. When the loop is left before Ended, the source is abandoned rather than
 * deleted, so the real one lives on until its process finishes and then deletes itself.
 */
#include "ULineRunner.h"

#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <mutex>

#include "libnetq/seams.h"

namespace {

// Guards g_factory, which SetLineSourceFactory may replace while a Run copies it.
std::mutex g_factory_m;
LineSourceFactory g_factory;

// The real source: /bin/bash -c line, standard output read line by line,
// standard error left to the command line's own redirection.
class ProcessLineSource : public TLineSource {
public:
  explicit ProcessLineSource(const std::string &cmdline)
      : m_cmdline(QString::fromStdString(cmdline)) {
    // Standard error goes to the program's own error output, so only standard output is read; the
    // null input keeps a command from waiting on input.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardInputFile(QProcess::nullDevice());
    connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] { Drain(false); });
    // The rest of the output is drained first so a last line without a line end still reaches the
    // reader; an abandoned source deletes itself here instead of reporting.
    connect(&m_process, &QProcess::finished, this, [this] {
      Drain(true);
      if (m_abandoned) {
        deleteLater();
        return;
      }
      // A crash gives -1 even though exitCode may hold a number.
      ExitCode = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
      emit Ended();
    });
  }
  bool Start() override {
    m_process.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), m_cmdline});
    // On failure Ended never follows, which Run relies on when it deletes the source itself.
    if (!m_process.waitForStarted(5000)) {
      dprintf("line runner: cannot start '%s'\n", qPrintable(m_cmdline));
      return false;
    }
    return true;
  }
  void Abandon() override {
    m_abandoned = true;
    // A process still running deletes the source later, from the finished handler.
    if (m_process.state() == QProcess::NotRunning) deleteLater();
  }

private:
  void Drain(bool atEnd) {
    // Output is appended so a line split over two reads comes out whole: reads "ab" then "c\nd"
    // emit "abc" and keep "d".
    m_pending += m_process.readAllStandardOutput();
    if (m_abandoned) {
      m_pending.clear();
      return;
    }
    int nl;
    while ((nl = m_pending.indexOf('\n')) >= 0) {
      QByteArray line = m_pending.left(nl);
      m_pending.remove(0, nl + 1);
      emit LineRead(line);
      // A handler may lead to Abandon while LineRead is being handled; no further lines are
      // emitted then.
      if (m_abandoned) return;
    }
    if (atEnd && !m_pending.isEmpty()) {
      emit LineRead(m_pending);
      m_pending.clear();
    }
  }

  QString m_cmdline;
  QProcess m_process;
  QByteArray m_pending;
  bool m_abandoned = false;
};

} // namespace

void SetLineSourceFactory(LineSourceFactory factory) {
  std::lock_guard<std::mutex> l(g_factory_m);
  g_factory = std::move(factory);
}

TLineRunner::TLineRunner(QObject *parent) : QObject(parent) {}

TLineRunner::~TLineRunner() {
  Stop();
}

bool TLineRunner::Run(const std::string &cmdline,
                      const std::function<void(const QByteArray &line)> &onLine) {
  if (m_loop) return false;
  m_exitCode = -1;
  LineSourceFactory factory;
  {
    std::lock_guard<std::mutex> l(g_factory_m);
    // Copied so the lock is not held while the factory runs or the loop spins.
    factory = g_factory;
  }
  dprintf("line runner: %s\n", cmdline.c_str());
  // The QPointer turns null if the source is deleted meanwhile, which is checked after the loop.
  QPointer<TLineSource> source = factory ? factory(cmdline) : new ProcessLineSource(cmdline);
  if (!source) return false;
  m_stopped = false;
  QEventLoop loop;
  bool ended = false;
  connect(source, &TLineSource::LineRead, &loop, [&](const QByteArray &line) {
    if (!m_stopped) onLine(line);
  });
  connect(source, &TLineSource::Ended, &loop, [&] {
    ended = true;
    // After Stop the exit code stays -1, as LastExitCode promises.
    if (!m_stopped) m_exitCode = source->ExitCode;
    loop.quit();
  });
  if (!source->Start()) {
    delete source;
    return false;
  }
  // A source may emit Ended inside Start; exec would then never be quit, so Run returns at once.
  if (ended) {
    source->deleteLater();
    return true;
  }
  m_loop = &loop;
  loop.exec();
  m_loop = nullptr;
  if (source) {
    // The lambdas capture this frame's locals by reference, and an abandoned source keeps
    // emitting, so they are cut first.
    source->disconnect(&loop);
    if (ended)
      source->deleteLater();
    else
      source->Abandon();
  }
  return true;
}

void TLineRunner::Stop() {
  // Lines arriving after this are no longer passed to onLine.
  m_stopped = true;
  if (m_loop) m_loop->quit();
}
