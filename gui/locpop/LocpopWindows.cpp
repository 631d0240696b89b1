#include "LocpopWindows.h"

#include <QCryptographicHash>
#include <QSocketNotifier>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/paths.h"
#include "libnetq/seams.h"

TLocpopWindows::TLocpopWindows() {
  Form_MultiProfiles = &MultiProfiles;
}

TLocpopWindows::~TLocpopWindows() {
  if (Form_MultiProfiles == &MultiProfiles) Form_MultiProfiles = nullptr;
}

std::vector<QWidget *> TLocpopWindows::All() {
  return {&FnBase, &MultiProfiles, &DlgBase, &FindWireless, &RadioControl};
}

namespace {

// The folder of the popup's socket: $XDG_RUNTIME_DIR when it is the
// user's own private folder (owned by this uid, nobody else may enter it),
// else none.
std::string PrivateRuntimeDir() {
  const char *dir = getenv("XDG_RUNTIME_DIR");
  if (!dir || dir[0] != '/') return {};
  struct stat st;
  if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 077) != 0)
    return {};
  return dir;
}

// The socket address of a popup instance name (see PopupInstanceName).
bool MakeAddress(const QString &name, sockaddr_un &sa, socklen_t &len) {
  std::memset(&sa, 0, sizeof sa);
  sa.sun_family = AF_UNIX;
  const QByteArray bytes = name.toLocal8Bit();
  if (bytes.isEmpty() || static_cast<size_t>(bytes.size()) >= sizeof sa.sun_path) return false;
  std::memcpy(sa.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
  if (sa.sun_path[0] == '@') sa.sun_path[0] = '\0'; // the abstract namespace
  len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<size_t>(bytes.size()) +
                               (sa.sun_path[0] ? 1 : 0));
  return true;
}

// The user on the other end of a connected Unix socket, or -1.
long PeerUid(int fd) {
  ucred cred{};
  socklen_t n = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &n) != 0) return -1;
  return static_cast<long>(cred.uid);
}

} // namespace

QString PopupInstanceName() {
  QString base = QStringLiteral("lumetra-locpop");
  // A sandbox root (tests, the demo) has its own popup.
  const QString root = QString::fromStdString(lm_path(""));
  if (!root.isEmpty())
    base += QLatin1Char('-') +
            QString::fromLatin1(
                QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
  const std::string dir = PrivateRuntimeDir();
  if (!dir.empty()) return QString::fromLocal8Bit(dir.c_str()) + QLatin1Char('/') + base;
  // Anybody may bind a name there: both ends check who is on the other one.
  return QStringLiteral("@%1-%2").arg(base).arg(getuid());
}

bool CloseRunningPopup() {
  sockaddr_un sa;
  socklen_t len = 0;
  if (!MakeAddress(PopupInstanceName(), sa, len)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const timeval limit{1, 0}; // a listener that never accepts
  (void)setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  bool sent = false;
  if (connect(fd, reinterpret_cast<sockaddr *>(&sa), len) == 0) {
    const long peer = PeerUid(fd);
    if (peer != static_cast<long>(getuid())) {
      dprintf("locpop: the popup socket is held by uid %ld, not by this user: ignored\n", peer);
    } else {
      static const char kClose[] = "close\n";
      sent = send(fd, kClose, sizeof kClose - 1, MSG_NOSIGNAL) ==
             static_cast<ssize_t>(sizeof kClose - 1);
    }
  }
  (void)close(fd);
  if (sent) dprintf("locpop: closed the running popup\n");
  return sent;
}

void ListenForLaterStarts(TForm_FnBase *form) {
  const QString name = PopupInstanceName();
  sockaddr_un sa;
  socklen_t len = 0;
  if (!MakeAddress(name, sa, len)) return;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  int rc = bind(fd, reinterpret_cast<sockaddr *>(&sa), len);
  if (rc != 0 && errno == EADDRINUSE && sa.sun_path[0]) {
    // A socket file left by a popup that ended without removing it, in the
    // user's own folder (a running popup would have taken "close").
    (void)unlink(sa.sun_path);
    rc = bind(fd, reinterpret_cast<sockaddr *>(&sa), len);
  }
  if (rc != 0 || ::listen(fd, 4) != 0) {
    dprintf("locpop: cannot listen for later starts on %s: %s\n", name.toLocal8Bit().constData(),
            strerror(errno));
    (void)close(fd);
    return;
  }
  // Plain sockets read through notifiers: the popup does not load Qt
  // Network for this.
  auto *server = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, form);
  const std::string path = sa.sun_path[0] ? std::string(sa.sun_path) : std::string();
  QObject::connect(server, &QObject::destroyed, [fd, path] {
    (void)close(fd);
    if (!path.empty()) (void)unlink(path.c_str());
  });
  QObject::connect(server, &QSocketNotifier::activated, form, [fd, form] {
    for (;;) {
      const int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (c < 0) {
        if (errno == EINTR) continue;
        return; // EAGAIN: no more waiting
      }
      const long peer = PeerUid(c);
      if (peer != static_cast<long>(getuid())) {
        dprintf("locpop: a start of uid %ld ignored\n", peer);
        (void)close(c);
        continue;
      }
      // Reads until the peer ends; "close" may come in pieces.
      auto *conn = new QSocketNotifier(static_cast<qintptr>(c), QSocketNotifier::Read, form);
      auto *seen = new QByteArray;
      QObject::connect(conn, &QObject::destroyed, [c, seen] {
        (void)close(c);
        delete seen;
      });
      QObject::connect(conn, &QSocketNotifier::activated, form, [c, conn, seen, form] {
        char buf[256];
        for (;;) {
          const ssize_t n = read(c, buf, sizeof buf);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return; // EAGAIN: wait for more
          if (n == 0) {      // the peer is done
            conn->setEnabled(false);
            conn->deleteLater();
            return;
          }
          if (seen->size() < 64) seen->append(buf, static_cast<int>(n));
          if (seen->contains("close")) {
            conn->setEnabled(false);
            conn->deleteLater();
            form->ClosePopup();
            return;
          }
        }
      });
    }
  });
}
