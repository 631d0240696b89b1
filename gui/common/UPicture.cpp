/*
 * Loads a picture for the screen's density, preferring a sharper "@2x" file beside it.
 */
#include "UPicture.h"

#include <QFileInfo>
#include <QGuiApplication>

QPixmap LoadPicture(const QString &path) {
  if (path.isEmpty()) return {};
  auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
  const int dot = path.lastIndexOf('.');
  if (app && app->devicePixelRatio() > 1.0 && dot > path.lastIndexOf('/')) {
    QPixmap twice;
    const QString file = path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
    if (QFileInfo(file).isFile() && twice.load(file)) {
      twice.setDevicePixelRatio(2.0);
      return twice;
    }
  }
  return QPixmap(path);
}
