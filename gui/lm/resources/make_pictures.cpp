// Draws the desktop programs' pictures: the status pictures of lm's main
// window (64 x 64 frames; animated ones as a strip of four frames side by
// side), the radio switch prompt and the switch notices, the profile-type,
// adapter-kind, apply-step, radio and connect-state pictures of the lists,
// locpop's masthead and button glyphs, the About background, the headline
// strip and the program icon. Each is drawn at its size (name.png) and at
// twice its size (name@2x.png) for screens of double density.
//
//   lm_make_pictures <status picture folder> <common resource folder> [<icon theme folder>]
//
// With the third folder, the program icon is also drawn into the icon theme's
// layout there (<size>x<size>/apps/lumetra.png) at the usual sizes.
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

const QColor kInk(0x2c, 0x3e, 0x50);
const QColor kBlue(0x2f, 0x80, 0xc9);
const QColor kBlueLight(0x8c, 0xc4, 0xf0);
const QColor kGrey(0xa3, 0xad, 0xb8);
const QColor kGreyLight(0xdd, 0xe2, 0xe7);
const QColor kGreen(0x27, 0xa8, 0x5f);
const QColor kRed(0xd6, 0x45, 0x41);
const QColor kAmber(0xf0, 0xa8, 0x30);
const QColor kOrange(0xe8, 0x74, 0x22);

constexpr int kSize = 64;
constexpr int kFrames = 4;

using FrameFn = std::function<void(QPainter &, int frame)>;

QString g_out;

// Every picture is drawn twice: at its size (name.png) and at twice its size
// for screens of double density (name@2x.png, which the programs take there).
int g_scale = 1;

QString ScaledName(const QString &name) {
  if (g_scale == 1) return name;
  const int dot = name.lastIndexOf('.');
  return name.left(dot) + QStringLiteral("@%1x").arg(g_scale) + name.mid(dot);
}

bool Save(const QImage &img, const QString &dir, const QString &name) {
  QString path = QDir(dir).filePath(ScaledName(name));
  if (!img.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

// One picture: a still (frames = 1) or a strip of frames.
bool Picture(const QString &name, int frames, const FrameFn &draw, int size = kSize) {
  QImage img(size * frames * g_scale, size * g_scale, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(g_scale, g_scale);
  for (int f = 0; f < frames; ++f) {
    p.save();
    p.translate(f * size, 0);
    if (size != kSize) p.scale(size / double(kSize), size / double(kSize));
    draw(p, f);
    p.restore();
  }
  p.end();
  return Save(img, g_out, name);
}

QPen Outline(qreal w = 2.5) {
  return QPen(kInk, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A round badge in the lower right corner: 'x', check, lock or key.
enum class Mark { Cross, Check };
void Badge(QPainter &p, const QColor &fill, Mark mark) {
  QRectF r(42, 42, 20, 20);
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(fill);
  p.drawEllipse(r);
  p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (mark == Mark::Cross) {
    p.drawLine(QPointF(47.5, 47.5), QPointF(56.5, 56.5));
    p.drawLine(QPointF(56.5, 47.5), QPointF(47.5, 56.5));
  } else {
    QPolygonF tick({QPointF(46.5, 52.5), QPointF(50.5, 56.5), QPointF(57.5, 47.5)});
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(tick);
  }
}

// A grey "switched off" badge (a power symbol): a state the user chose,
// not a fault.
void OffBadge(QPainter &p) {
  QRectF r(42, 42, 20, 20);
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(kGrey.darker(125));
  p.drawEllipse(r);
  p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(46.5, 47, 11, 11), 125 * 16, 290 * 16);
  p.drawLine(QPointF(52, 45.5), QPointF(52, 51.5));
}

void Padlock(QPainter &p, qreal x, qreal y) {
  p.setPen(QPen(kInk, 2.2));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(x + 3, y, 12, 12), 0, 180 * 16);
  p.drawLine(QPointF(x + 3, y + 6), QPointF(x + 3, y + 9));
  p.drawLine(QPointF(x + 15, y + 6), QPointF(x + 15, y + 9));
  p.setPen(QPen(kInk, 1.6));
  p.setBrush(kAmber);
  p.drawRoundedRect(QRectF(x, y + 8, 18, 13), 2.5, 2.5);
  p.setBrush(kInk);
  p.drawEllipse(QPointF(x + 9, y + 14), 1.8, 1.8);
}

// A tunnel arch with a key hole: the VPN mark.
void Tunnel(QPainter &p) {
  QRectF r(40, 40, 22, 22);
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(kGreen.darker(115));
  p.drawRoundedRect(r, 5, 5);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(51, 48.5), 3.4, 3.4);
  p.drawPolygon(
      QPolygonF({QPointF(49, 50), QPointF(53, 50), QPointF(54.5, 57), QPointF(47.5, 57)}));
}

// ---------------------------------------------------------------- computer

void Monitor(QPainter &p, bool on, int frame) {
  p.setPen(Outline());
  p.setBrush(kGreyLight);
  p.drawRoundedRect(QRectF(6, 8, 52, 36), 4, 4);
  QRectF screen(10, 12, 44, 28);
  if (on) {
    QLinearGradient g(screen.topLeft(), screen.bottomRight());
    g.setColorAt(0, kBlueLight);
    g.setColorAt(1, kBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(screen);
    // A light band sweeping over the screen.
    p.save();
    p.setClipRect(screen);
    qreal x = 4 + frame * 16;
    QLinearGradient band(QPointF(x, 0), QPointF(x + 14, 0));
    band.setColorAt(0, QColor(255, 255, 255, 0));
    band.setColorAt(0.5, QColor(255, 255, 255, 120));
    band.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(band);
    p.drawPolygon(
        QPolygonF({QPointF(x, 44), QPointF(x + 10, 8), QPointF(x + 24, 8), QPointF(x + 14, 44)}));
    p.restore();
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(kGrey);
    p.drawRect(screen);
  }
  p.setPen(Outline());
  p.setBrush(kGreyLight);
  p.drawPolygon(QPolygonF({QPointF(26, 44), QPointF(38, 44), QPointF(40, 52), QPointF(24, 52)}));
  p.drawRoundedRect(QRectF(16, 52, 32, 5), 2, 2);
}

// ---------------------------------------------------------------- firewall

void Shield(QPainter &p, bool on, int frame) {
  QPainterPath s;
  s.moveTo(32, 5);
  s.cubicTo(42, 10, 50, 11, 55, 11);
  s.cubicTo(55, 36, 46, 50, 32, 59);
  s.cubicTo(18, 50, 9, 36, 9, 11);
  s.cubicTo(14, 11, 22, 10, 32, 5);
  s.closeSubpath();
  if (on) {
    // A glow that breathes.
    int alpha = 50 + 30 * (frame % 2 ? 1 : 0) + 15 * frame;
    QRadialGradient glow(QPointF(32, 32), 31);
    glow.setColorAt(0.6, QColor(kOrange.red(), kOrange.green(), kOrange.blue(), alpha));
    glow.setColorAt(1, QColor(kOrange.red(), kOrange.green(), kOrange.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(32, 32), 31, 31);
    QLinearGradient g(QPointF(32, 5), QPointF(32, 59));
    g.setColorAt(0, kOrange.lighter(120));
    g.setColorAt(1, kOrange.darker(110));
    p.setBrush(g);
  } else {
    p.setBrush(kGreyLight);
  }
  p.setPen(Outline());
  p.drawPath(s);
  // Bricks.
  p.save();
  p.setClipPath(s);
  p.setPen(QPen(on ? QColor(255, 255, 255, 200) : kGrey, 1.6));
  for (int row = 0; row < 4; ++row) {
    qreal y = 20 + row * 9;
    p.drawLine(QPointF(8, y), QPointF(56, y));
    for (int col = 0; col < 4; ++col) {
      qreal x = 14 + col * 12 + (row % 2 ? 6 : 0);
      p.drawLine(QPointF(x, y), QPointF(x, y + 9));
    }
  }
  p.restore();
  if (!on) OffBadge(p);
}

// ---------------------------------------------------------------- Ethernet link

void Plug(QPainter &p, bool on, bool secure, int frame) {
  const QColor body = on ? kBlue : kGrey;
  // Cable from the left edge into the plug.
  p.setPen(QPen(kInk, 7, Qt::SolidLine, Qt::RoundCap));
  if (on) {
    p.drawLine(QPointF(4, 40), QPointF(26, 40));
  } else {
    p.drawLine(QPointF(4, 40), QPointF(12, 40));
    p.drawLine(QPointF(18, 40), QPointF(26, 40));
  }
  p.setPen(QPen(on ? kBlueLight : kGreyLight, 3.5, Qt::SolidLine, Qt::RoundCap));
  if (on) {
    p.drawLine(QPointF(4, 40), QPointF(26, 40));
    // Data pulses along the cable.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int k = 0; k < 2; ++k) {
      qreal x = 5 + std::fmod(frame * 5.5 + k * 11, 22);
      p.drawEllipse(QPointF(x, 40), 2.2, 2.2);
    }
  }
  // Plug body.
  p.setPen(Outline());
  p.setBrush(body);
  p.drawRoundedRect(QRectF(24, 28, 22, 24), 3, 3);
  p.setBrush(kGreyLight);
  p.drawRect(QRectF(46, 31, 12, 18));
  p.setPen(QPen(kInk, 1.4));
  for (int i = 0; i < 4; ++i)
    p.drawLine(QPointF(49, 34 + i * 4), QPointF(57, 34 + i * 4));
  // Latch.
  p.setPen(Outline(2));
  p.setBrush(body.darker(115));
  p.drawRect(QRectF(30, 22, 10, 6));
  if (!on) Badge(p, kRed, Mark::Cross);
  if (secure) Padlock(p, 4, 4);
}

// ---------------------------------------------------------------- wireless link

void Antenna(QPainter &p, bool on, bool secure, int frame) {
  const QColor c = on ? kBlue : kGrey;
  // Mast and base.
  p.setPen(Outline());
  p.setBrush(kGreyLight);
  p.drawPolygon(QPolygonF({QPointF(32, 32), QPointF(40, 60), QPointF(24, 60)}));
  p.setBrush(c);
  p.drawEllipse(QPointF(32, 30), 5, 5);
  // Waves: all of them when idle, growing one by one when working.
  int shown = on ? frame + 1 : 3;
  for (int i = 0; i < 3; ++i) {
    qreal r = 10 + i * 7.5;
    QColor w = c;
    if (i >= shown) w.setAlpha(55);
    p.setPen(QPen(w, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QRectF box(32 - r, 30 - r, 2 * r, 2 * r);
    p.drawArc(box, 35 * 16, 110 * 16);
  }
  if (!on) Badge(p, kRed, Mark::Cross);
  if (secure) Padlock(p, 44, 40);
}

// ---------------------------------------------------------------- network

void Globe(QPainter &p, int state /*0 off,1 on,2 vpn*/, bool wireless, int frame) {
  const bool on = state > 0;
  QRectF g(8, 6, 44, 44);
  QRadialGradient fill(QPointF(24, 20), 40);
  fill.setColorAt(0, on ? kBlueLight : kGreyLight);
  fill.setColorAt(1, on ? kBlue : kGrey);
  p.setPen(Outline());
  p.setBrush(fill);
  p.drawEllipse(g);
  // Meridians turn while connected.
  p.save();
  p.setClipRegion(QRegion(g.toRect(), QRegion::Ellipse));
  p.setPen(QPen(on ? QColor(255, 255, 255, 170) : QColor(255, 255, 255, 140), 1.6));
  p.setBrush(Qt::NoBrush);
  qreal phase = on ? frame * 5.5 : 0;
  for (int k = -2; k <= 2; ++k) {
    qreal x = 30 + k * 11 + phase;
    if (x > 52) x -= 55;
    qreal w = 22 - std::abs(x - 30) * 0.7;
    if (w > 1) p.drawEllipse(QRectF(x - w / 2, 6, w, 44));
  }
  p.drawLine(QPointF(8, 28), QPointF(52, 28));
  p.drawLine(QPointF(11, 17), QPointF(49, 17));
  p.drawLine(QPointF(11, 39), QPointF(49, 39));
  p.restore();
  // How the computer reaches it.
  QColor via = on ? kInk : kGrey.darker(130);
  if (wireless) {
    p.setPen(QPen(via, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 2; ++i) {
      qreal r = 5 + i * 5;
      p.drawArc(QRectF(10 - r, 56 - r, 2 * r, 2 * r), 0, 90 * 16);
    }
    p.setBrush(via);
    p.drawEllipse(QPointF(10, 56), 2, 2);
  } else {
    p.setPen(QPen(via, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(30, 50), QPointF(30, 58));
    p.drawLine(QPointF(6, 58), QPointF(30, 58));
  }
  if (state == 0) Badge(p, kRed, Mark::Cross);
  if (state == 2) Tunnel(p);
}

// ---------------------------------------------------------------- radio switch prompt

void SwitchPrompt(QPainter &p, int frame) {
  // A hardware slide switch whose knob moves to "on".
  p.setPen(Outline());
  p.setBrush(kGreyLight);
  p.drawRoundedRect(QRectF(6, 22, 52, 20), 10, 10);
  qreal x = 16 + frame * (32.0 / 3);
  QColor track = frame == 3 ? kGreen : kGrey;
  p.setPen(Qt::NoPen);
  p.setBrush(track);
  p.drawRoundedRect(QRectF(9, 25, x - 3, 14), 7, 7);
  p.setPen(Outline(2));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(x, 32), 8, 8);
  // Waves above once it is on.
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 2; ++i) {
    QColor w = frame == 3 ? kBlue : kGrey;
    if (frame < 3) w.setAlpha(90);
    p.setPen(QPen(w, 2.6, Qt::SolidLine, Qt::RoundCap));
    qreal r = 6 + i * 6;
    p.drawArc(QRectF(48 - r, 14 - r, 2 * r, 2 * r), 30 * 16, 120 * 16);
  }
  QFont f("DejaVu Sans");
  f.setPixelSize(8);
  f.setBold(true);
  p.setFont(f);
  p.setPen(kInk);
  p.drawText(QRectF(4, 44, 20, 12), Qt::AlignCenter, "OFF");
  p.drawText(QRectF(40, 44, 20, 12), Qt::AlignCenter, "ON");
}

// ---------------------------------------------------------------- headline and icon

bool Headline(const QString &dir) {
  QImage img(794 * g_scale, 39 * g_scale, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(g_scale, g_scale);
  QLinearGradient g(0, 0, 794, 0);
  g.setColorAt(0, QColor(0x1d, 0x3f, 0x66));
  g.setColorAt(0.6, QColor(0x24, 0x6b, 0x9e));
  g.setColorAt(1, QColor(0x2f, 0x9a, 0xb5));
  p.fillRect(QRectF(0, 0, 794, 39), g);
  // Soft waves on the right.
  for (int i = 0; i < 4; ++i) {
    QPainterPath w;
    w.moveTo(380, 39);
    w.cubicTo(520, 10 + i * 6, 650, 44 - i * 5, 794, 6 + i * 7);
    p.setPen(QPen(QColor(255, 255, 255, 26 + i * 8), 1.5));
    p.drawPath(w);
  }
  p.fillRect(QRect(0, 37, 794, 2), QColor(0x14, 0x2c, 0x48));
  p.end();
  return Save(img, dir, "headline.png");
}

void IconShape(QPainter &p) {
  // A location pin with radio waves.
  QPainterPath pin;
  pin.moveTo(32, 60);
  pin.cubicTo(22, 44, 12, 34, 12, 24);
  pin.arcTo(QRectF(12, 4, 40, 40), 180, -180);
  pin.cubicTo(52, 34, 42, 44, 32, 60);
  pin.closeSubpath();
  QLinearGradient g(QPointF(32, 4), QPointF(32, 60));
  g.setColorAt(0, QColor(0x35, 0xa7, 0xc9));
  g.setColorAt(1, QColor(0x1d, 0x5f, 0x96));
  p.setPen(QPen(kInk, 2.5));
  p.setBrush(g);
  p.drawPath(pin);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(32, 28), 4, 4);
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 2; ++i) {
    qreal r = 9 + i * 6;
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(32 - r, 28 - r, 2 * r, 2 * r), 40 * 16, 100 * 16);
  }
}


// ---------------------------------------------------------------- list pictures

// The three profile types (LinkType 0 automatic, 1 Ethernet, 2 wireless) on
// a rounded tile, so they read on white lists and on locpop's black one.
void Tile(QPainter &p, const QColor &c) {
  p.setPen(QPen(c.darker(130), 2));
  QLinearGradient g(QPointF(0, 4), QPointF(0, 60));
  g.setColorAt(0, c.lighter(125));
  g.setColorAt(1, c);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
}

void PlugGlyph(QPainter &p, qreal x, qreal y, qreal k, const QColor &ink) {
  p.setPen(QPen(ink, 3 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(x, y, 22 * k, 18 * k), 3 * k, 3 * k);
  p.drawLine(QPointF(x + 7 * k, y + 18 * k), QPointF(x + 7 * k, y + 24 * k));
  p.drawLine(QPointF(x + 15 * k, y + 18 * k), QPointF(x + 15 * k, y + 24 * k));
  p.drawLine(QPointF(x + 11 * k, y), QPointF(x + 11 * k, y - 8 * k));
}

void WavesGlyph(QPainter &p, qreal cx, qreal cy, qreal k, const QColor &ink, int count = 3) {
  p.setPen(QPen(ink, 3.4 * k, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < count; ++i) {
    qreal r = (7 + i * 7) * k;
    p.drawArc(QRectF(cx - r, cy - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawEllipse(QPointF(cx, cy), 3.2 * k, 3.2 * k);
}

void ProfileType(QPainter &p, int linkType) {
  if (linkType == 1) {
    Tile(p, kBlue);
    PlugGlyph(p, 21, 24, 1.0, Qt::white);
  } else if (linkType == 2) {
    Tile(p, kGreen.darker(105));
    WavesGlyph(p, 32, 46, 1.15, Qt::white);
  } else {
    // Automatic: both, with the switch arrows between them.
    Tile(p, kAmber.darker(115));
    PlugGlyph(p, 10, 30, 0.7, Qt::white);
    WavesGlyph(p, 45, 46, 0.75, Qt::white);
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(18, 14), QPointF(46, 14));
    p.drawPolyline(QPolygonF({QPointF(41, 9.5), QPointF(46, 14), QPointF(41, 18.5)}));
  }
}

// An adapter card: Ethernet (port) or wireless (antenna).
void AdapterKind(QPainter &p, bool wireless) {
  p.setPen(Outline(3));
  p.setBrush(wireless ? kGreen.lighter(110) : kBlueLight);
  p.drawRoundedRect(QRectF(6, 26, 52, 26), 4, 4);
  p.setBrush(kAmber);
  p.setPen(Outline(2));
  for (int i = 0; i < 5; ++i)
    p.drawRect(QRectF(12 + i * 8, 52, 5, 7));
  if (wireless) {
    p.setPen(Outline(3.5));
    p.drawLine(QPointF(46, 26), QPointF(46, 8));
    WavesGlyph(p, 46, 12, 0.6, kInk, 2);
  } else {
    p.setPen(Outline(2.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(38, 32, 14, 12));
    p.drawLine(QPointF(42, 44), QPointF(42, 40));
    p.drawLine(QPointF(48, 44), QPointF(48, 40));
  }
}

// The state of one apply step: in progress (a turning ring), done, failed.
void StepState(QPainter &p, int state, int frame) {
  if (state == 0) {
    p.setPen(QPen(kGreyLight, 9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(32, 32), 22, 22);
    p.setPen(QPen(kBlue, 9, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(10, 10, 44, 44), (90 - frame * 90) * 16, -120 * 16);
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(state > 0 ? kGreen : kRed);
  p.drawEllipse(QRectF(4, 4, 56, 56));
  p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  if (state > 0) {
    p.drawPolyline(QPolygonF({QPointF(18, 33), QPointF(28, 43), QPointF(46, 22)}));
  } else {
    p.drawLine(QPointF(21, 21), QPointF(43, 43));
    p.drawLine(QPointF(43, 21), QPointF(21, 43));
  }
}

// A Bluetooth rune.
void BluetoothGlyph(QPainter &p, const QColor &ink) {
  p.setPen(QPen(ink, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(20, 21), QPointF(43, 41), QPointF(32, 51), QPointF(32, 13),
                            QPointF(43, 23), QPointF(20, 43)}));
}

// locpop's radio rows: wireless or Bluetooth, on (coloured) or off (grey,
// struck through).
void Radio(QPainter &p, bool bluetooth, bool on) {
  Tile(p, on ? (bluetooth ? QColor(0x1f, 0x6f, 0xd1) : kGreen.darker(105)) : kGrey.darker(120));
  if (bluetooth)
    BluetoothGlyph(p, on ? Qt::white : kGreyLight);
  else
    WavesGlyph(p, 32, 46, 1.15, on ? Qt::white : kGreyLight);
  if (!on) {
    p.setPen(QPen(kRed.lighter(115), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14, 50), QPointF(50, 14));
  }
}

// locpop's mark of the applied profile: connected (green dot with a tick)
// or not (hollow grey ring).
void ConnectState(QPainter &p, bool connected) {
  if (connected) {
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(kGreen);
    p.drawEllipse(QRectF(8, 8, 48, 48));
    p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(20, 33), QPointF(29, 42), QPointF(45, 23)}));
  } else {
    p.setPen(QPen(kGreyLight, 6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(11, 11, 42, 42));
  }
}

// locpop's small round buttons (normal and pressed) and its close glyph.
void PopButton(QPainter &p, bool down) {
  QRadialGradient g(QPointF(26, 22), 34);
  g.setColorAt(0, down ? QColor(0x3a, 0x8f, 0xd8) : QColor(0x7a, 0x84, 0x90));
  g.setColorAt(1, down ? QColor(0x16, 0x4a, 0x7a) : QColor(0x2c, 0x31, 0x38));
  p.setPen(QPen(QColor(0xd0, 0xd4, 0xda), 3));
  p.setBrush(g);
  p.drawEllipse(QRectF(6, 6, 52, 52));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF({QPointF(27, 20), QPointF(44, 32), QPointF(27, 44)}));
}

void PopClose(QPainter &p) {
  p.setPen(QPen(QColor(0xd0, 0xd4, 0xda), 3));
  p.setBrush(QColor(0x40, 0x46, 0x4e));
  p.drawEllipse(QRectF(6, 6, 52, 52));
  p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(22, 22), QPointF(42, 42));
  p.drawLine(QPointF(42, 22), QPointF(22, 42));
}

// ---------------------------------------------------------------- larger pictures

// One picture of the given size: a still (frames = 1) or a strip.
bool Sized(const QString &name, int frames, int w, int h,
           const std::function<void(QPainter &, int)> &draw) {
  QImage img(w * frames * g_scale, h * g_scale, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(g_scale, g_scale);
  for (int f = 0; f < frames; ++f) {
    p.save();
    p.translate(f * w, 0);
    draw(p, f);
    p.restore();
  }
  p.end();
  return Save(img, g_out, name);
}

// The switch notice (139 x 86): the slide switch moving to on (waves rise)
// or to off (waves fade and are struck through).
void SwitchNotice(QPainter &p, bool on, int frame) {
  p.fillRect(QRectF(0, 0, 139, 86), Qt::white);
  const qreal t = frame / 3.0; // 0..1 along the move
  const qreal pos = on ? t : 1 - t;
  p.setPen(Outline());
  p.setBrush(kGreyLight);
  p.drawRoundedRect(QRectF(14, 46, 76, 26), 13, 13);
  const qreal x = 28 + pos * 48;
  p.setPen(Qt::NoPen);
  p.setBrush(pos > 0.99 ? kGreen : kGrey);
  p.drawRoundedRect(QRectF(17, 49, x - 17 + 10, 20), 10, 10);
  p.setPen(Outline(2));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(x, 59), 11, 11);
  QFont f("DejaVu Sans");
  f.setPixelSize(10);
  f.setBold(true);
  p.setFont(f);
  p.setPen(kInk);
  p.drawText(QRectF(10, 74, 30, 12), Qt::AlignCenter, "OFF");
  p.drawText(QRectF(64, 74, 30, 12), Qt::AlignCenter, "ON");
  // Waves over an antenna at the right.
  p.setPen(Outline(3));
  p.drawLine(QPointF(114, 72), QPointF(114, 40));
  const int shown = on ? frame + 1 : 3 - frame;
  for (int i = 0; i < 3; ++i) {
    QColor w = on ? kBlue : kGrey;
    if (i >= shown) w.setAlpha(45);
    p.setPen(QPen(w, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    qreal r = 9 + i * 8;
    p.drawArc(QRectF(114 - r, 36 - r, 2 * r, 2 * r), 30 * 16, 120 * 16);
  }
  if (!on && frame == 3) {
    p.setPen(QPen(kRed, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(96, 40), QPointF(132, 8));
  }
}

// locpop's masthead (516 x 56): a dark band with the pin and waves.
void Masthead(QPainter &p) {
  QLinearGradient g(0, 0, 516, 0);
  g.setColorAt(0, QColor(0x10, 0x1c, 0x2a));
  g.setColorAt(1, QColor(0x1d, 0x4f, 0x7a));
  p.fillRect(QRectF(0, 0, 516, 56), g);
  for (int i = 0; i < 4; ++i) {
    QPainterPath w;
    w.moveTo(220, 56);
    w.cubicTo(330, 20 + i * 6, 420, 60 - i * 5, 516, 12 + i * 8);
    p.setPen(QPen(QColor(255, 255, 255, 22 + i * 8), 1.5));
    p.drawPath(w);
  }
  p.fillRect(QRectF(0, 54, 516, 2), QColor(0x2f, 0x9a, 0xb5));
}

// The About box's background (457 x 350): light, with a large faint pin.
void AboutBackground(QPainter &p) {
  QLinearGradient g(0, 0, 0, 350);
  g.setColorAt(0, QColor(0xf4, 0xf8, 0xfb));
  g.setColorAt(1, QColor(0xdc, 0xe8, 0xf2));
  p.fillRect(QRectF(0, 0, 457, 350), g);
  QLinearGradient band(0, 0, 457, 0);
  band.setColorAt(0, QColor(0x1d, 0x3f, 0x66));
  band.setColorAt(1, QColor(0x2f, 0x9a, 0xb5));
  p.fillRect(QRectF(0, 0, 457, 70), band);
  p.save();
  p.translate(300, 110);
  p.scale(2.6, 2.6);
  p.setOpacity(0.12);
  IconShape(p);
  p.restore();
}

} // namespace

// Every picture of the programs, at the scale g_scale: the status pictures
// into g_out, the headline and the program icon into common.
bool DrawAll(const QString &common) {
  bool ok = true;
  auto still = [&](const char *name, const FrameFn &f) { ok &= Picture(name, 1, f); };
  auto strip = [&](const char *name, const FrameFn &f) { ok &= Picture(name, kFrames, f); };

  still("sys_dis.png", [](QPainter &p, int f) {
    Monitor(p, false, f);
    Badge(p, kRed, Mark::Cross);
  });
  strip("sys_cntd.png", [](QPainter &p, int f) {
    Monitor(p, true, f);
    Badge(p, kGreen, Mark::Check);
  });
  still("fw_off.png", [](QPainter &p, int f) { Shield(p, false, f); });
  strip("fw_on.png", [](QPainter &p, int f) { Shield(p, true, f); });
  still("wired_nonoper.png", [](QPainter &p, int f) { Plug(p, false, false, f); });
  strip("wired_oper.png", [](QPainter &p, int f) { Plug(p, true, false, f); });
  strip("wired_oper_sec.png", [](QPainter &p, int f) { Plug(p, true, true, f); });
  still("wl_radon.png", [](QPainter &p, int f) { Antenna(p, false, false, f); });
  strip("wl_oper.png", [](QPainter &p, int f) { Antenna(p, true, false, f); });
  strip("wl_oper_sec.png", [](QPainter &p, int f) { Antenna(p, true, true, f); });
  still("ether_dis.png", [](QPainter &p, int f) { Globe(p, 0, false, f); });
  strip("ether_cntd.png", [](QPainter &p, int f) { Globe(p, 1, false, f); });
  strip("ether_vpn.png", [](QPainter &p, int f) { Globe(p, 2, false, f); });
  still("wl_dis.png", [](QPainter &p, int f) { Globe(p, 0, true, f); });
  strip("wl_cntd.png", [](QPainter &p, int f) { Globe(p, 1, true, f); });
  strip("wl_vpn.png", [](QPainter &p, int f) { Globe(p, 2, true, f); });
  ok &= Picture("GWSW_Prompt.png", kFrames, SwitchPrompt, 96);
  // The switch notice of lmback (139 x 86, animated).
  ok &= Sized("GWSW_on.png", kFrames, 139, 86, [](QPainter &p, int f) { SwitchNotice(p, true, f); });
  ok &= Sized("GWSW_off.png", kFrames, 139, 86,
              [](QPainter &p, int f) { SwitchNotice(p, false, f); });
  // Apply steps of lmback's progress window (16 x 16; in progress animated).
  ok &= Picture("prog_pro.png", kFrames, [](QPainter &p, int f) { StepState(p, 0, f); }, 16);
  ok &= Picture("prog_suc.png", 1, [](QPainter &p, int f) { StepState(p, 1, f); }, 16);
  ok &= Picture("prog_fai.png", 1, [](QPainter &p, int f) { StepState(p, -1, f); }, 16);
  // Profile types by LinkType (profile manager, locpop), 32 x 32.
  ok &= Picture("profile_auto.png", 1, [](QPainter &p, int) { ProfileType(p, 0); }, 32);
  ok &= Picture("profile_eth.png", 1, [](QPainter &p, int) { ProfileType(p, 1); }, 32);
  ok &= Picture("profile_wl.png", 1, [](QPainter &p, int) { ProfileType(p, 2); }, 32);
  // Adapter kinds of the adapter page's list, 24 x 24.
  ok &= Picture("adapter_eth.png", 1, [](QPainter &p, int) { AdapterKind(p, false); }, 24);
  ok &= Picture("adapter_wl.png", 1, [](QPainter &p, int) { AdapterKind(p, true); }, 24);
  // locpop: radios (32 x 32), connect states (24 x 24), button glyphs.
  ok &= Picture("radio_wl_on.png", 1, [](QPainter &p, int) { Radio(p, false, true); }, 32);
  ok &= Picture("radio_wl_off.png", 1, [](QPainter &p, int) { Radio(p, false, false); }, 32);
  ok &= Picture("radio_bt_on.png", 1, [](QPainter &p, int) { Radio(p, true, true); }, 32);
  ok &= Picture("radio_bt_off.png", 1, [](QPainter &p, int) { Radio(p, true, false); }, 32);
  ok &= Picture("connect_off.png", 1, [](QPainter &p, int) { ConnectState(p, false); }, 24);
  ok &= Picture("connect_on.png", 1, [](QPainter &p, int) { ConnectState(p, true); }, 24);
  ok &= Picture("pop_button.png", 1, [](QPainter &p, int) { PopButton(p, false); }, 24);
  ok &= Picture("pop_button_down.png", 1, [](QPainter &p, int) { PopButton(p, true); }, 24);
  ok &= Picture("pop_close.png", 1, [](QPainter &p, int) { PopClose(p); }, 20);
  ok &= Sized("masthead.png", 1, 516, 56, [](QPainter &p, int) { Masthead(p); });
  ok &= Sized("about_bg.png", 1, 457, 350, [](QPainter &p, int) { AboutBackground(p); });

  g_out = common;
  ok &= Headline(common);
  ok &= Picture("lm_icon.png", 1, [](QPainter &p, int) { IconShape(p); });
  return ok;
}

int main(int argc, char **argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr,
                 "usage: %s <status picture folder> <common resource folder> "
                 "[<icon theme folder>]\n",
                 argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv); // fonts for the few texts
  const QString pictures = QString::fromLocal8Bit(argv[1]);
  const QString common = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(pictures);
  QDir().mkpath(common);
  bool ok = true;
  for (int scale : {1, 2}) {
    g_scale = scale;
    g_out = pictures;
    ok &= DrawAll(common);
  }
  g_scale = 1;
  if (argc == 4) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
      g_out = QDir(QString::fromLocal8Bit(argv[3]))
                  .filePath(QStringLiteral("%1x%1/apps").arg(size));
      QDir().mkpath(g_out);
      ok &= Picture("lumetra.png", 1, [](QPainter &p, int) { IconShape(p); }, size);
    }
  }
  return ok ? 0 : 1;
}
