// An animated-picture control that reports clicks. It plays a GIF animation,
// or a PNG strip of square frames side by side (a picture whose width is a
// multiple of its height); any other picture is shown as a still. Loading a
// missing file leaves the picture as it was.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QVector>

class QMovie;
class QTimer;

class TAnimate : public QLabel {
  Q_OBJECT
public:
  explicit TAnimate(QWidget *parent = nullptr);
  // false (and nothing changes) when the file does not exist or is no picture.
  bool SetFileName(const QString &path);
  // Frames of a strip whose frames are not square: their width (0, the
  // default: square frames). Set before SetFileName.
  void SetFrameWidth(int width) { m_frameWidth = width; }
  QString FileName() const { return m_file; }
  void SetActive(bool active);
  bool Active() const { return m_active; }
  int FrameCount() const;

signals:
  void Clicked();

protected:
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  void ShowFrame(int index);

  QString m_file;
  QVector<QPixmap> m_frames;
  QMovie *m_movie = nullptr;
  QTimer *m_timer;
  int m_frame = 0;
  bool m_active = false;
  int m_frameWidth = 0;
};
