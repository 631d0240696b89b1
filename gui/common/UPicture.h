// Pictures for screens of any density.
#pragma once

#include <QPixmap>
#include <QString>

// A picture file (also ":/..." resources) drawn for the application's
// screens: on a screen of higher density (device pixel ratio above 1) the
// file drawn at twice the size beside it ("name@2x.png"), when there is one,
// with a device pixel ratio of 2, so it shows at the same size but sharp.
// An empty path gives a null picture.
QPixmap LoadPicture(const QString &path);
