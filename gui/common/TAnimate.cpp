#include "TAnimate.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QMovie>
#include <QTimer>

#include "UPicture.h"

TAnimate::TAnimate(QWidget *parent) : QLabel(parent) {
  setAlignment(Qt::AlignCenter);
  m_timer = new QTimer(this);
  m_timer->setInterval(220);
  connect(m_timer, &QTimer::timeout, this, [this] { ShowFrame(m_frame + 1); });
}

int TAnimate::FrameCount() const {
  return m_movie ? m_movie->frameCount() : m_frames.size();
}

bool TAnimate::SetFileName(const QString &path) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  if (path == m_file) return true;
  QImageReader probe(path);
  if (probe.supportsAnimation() && probe.imageCount() > 1) {
    auto *movie = new QMovie(path, QByteArray(), this);
    if (!movie->isValid()) {
      delete movie;
      return false;
    }
    m_timer->stop();
    m_frames.clear();
    delete m_movie;
    m_movie = movie;
    setMovie(m_movie);
    m_movie->jumpToFrame(0);
  } else {
    // The strip drawn at twice the size on a dense screen: its frames are
    // cut in its own pixels and keep its pixel ratio.
    QPixmap all = LoadPicture(path);
    if (all.isNull()) return false;
    QVector<QPixmap> frames;
    const qreal ratio = all.devicePixelRatio();
    const int h = all.height(), w = all.width();
    const int fw = m_frameWidth > 0 ? qRound(m_frameWidth * ratio) : h;
    if (fw > 0 && w > fw && w % fw == 0) {
      for (int x = 0; x < w; x += fw) {
        QPixmap frame = all.copy(x, 0, fw, h);
        frame.setDevicePixelRatio(ratio);
        frames.push_back(frame);
      }
    } else {
      frames.push_back(all);
    }
    if (m_movie) {
      m_movie->stop();
      setMovie(nullptr);
      delete m_movie;
      m_movie = nullptr;
    }
    m_frames = frames;
    ShowFrame(0);
  }
  m_file = path;
  SetActive(m_active);
  return true;
}

void TAnimate::SetActive(bool active) {
  m_active = active;
  if (m_movie) {
    if (active) {
      m_movie->start();
    } else {
      m_movie->stop();
      m_movie->jumpToFrame(0);
    }
    return;
  }
  if (active && m_frames.size() > 1) {
    m_timer->start();
  } else {
    m_timer->stop();
    if (!m_frames.isEmpty()) ShowFrame(0);
  }
}

void TAnimate::ShowFrame(int index) {
  if (m_frames.isEmpty()) return;
  m_frame = index % m_frames.size();
  setPixmap(m_frames[m_frame]);
}

void TAnimate::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit Clicked();
  QLabel::mouseReleaseEvent(event);
}
