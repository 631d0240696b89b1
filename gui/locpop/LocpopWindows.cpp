#include "LocpopWindows.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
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

QString PopupInstanceName() {
  QString name = QStringLiteral("lumetra-locpop-%1").arg(getuid());
  // A sandbox root (tests, the demo) has its own popup.
  const QString root = QString::fromStdString(lm_path(""));
  if (!root.isEmpty())
    name += QLatin1Char('-') +
            QString::fromLatin1(
                QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
  return name;
}

bool CloseRunningPopup() {
  QLocalSocket socket;
  socket.connectToServer(PopupInstanceName());
  if (!socket.waitForConnected(1000)) return false;
  socket.write("close\n");
  const bool sent = socket.waitForBytesWritten(1000);
  socket.disconnectFromServer();
  if (sent) dprintf("locpop: closed the running popup\n");
  return sent;
}

void ListenForLaterStarts(TForm_FnBase *form) {
  auto *server = new QLocalServer(form);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = PopupInstanceName();
  if (!server->listen(name)) {
    // A socket left by a popup that ended without removing it.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
      dprintf("locpop: cannot listen for later starts: %s\n",
              server->errorString().toLocal8Bit().constData());
      return;
    }
  }
  QObject::connect(server, &QLocalServer::newConnection, form, [server, form] {
    while (QLocalSocket *c = server->nextPendingConnection()) {
      QObject::connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
      QObject::connect(c, &QLocalSocket::readyRead, form, [c, form] {
        if (!c->readAll().contains("close")) return;
        form->ClosePopup();
      });
    }
  });
}
