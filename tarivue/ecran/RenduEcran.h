#pragma once

#include "Decodage.h"
#include "EcranGEMPSY.h"
#include "EcranWINDOWSCE.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

// The picture of a kiosk's screen, drawn from its screen model: the one
// picture that the settings dialogs show and that the simulator saves. It
// paints with fonts, so it needs a QGuiApplication (offscreen will do).
namespace RenduEcran
{
// Width of the frame drawn around the screen, in pixels of the picture. A
// red mark in it, along an edge, shows where text runs off the screen.
inline constexpr int Bord = 12;

// GEMPSY: each pixel of the 120 x 64 screen is a square of Echelle pixels.
// Normal text is dark on the pale display; reverse video is pale on dark; a
// blinking text is drawn in orange over a pale orange cell, since a still
// picture cannot blink. A dialog makes it blink by showing in turn the
// picture and the one with the blinking cells off (plain display).
namespace GEMPSY
{
inline constexpr int Echelle = 4;
inline const QColor Fond{0xC6, 0xD4, 0xA9};
inline const QColor Encre{0x1E, 0x28, 0x1A};
inline const QColor FondClignotant{0xF2, 0xC9, 0x8A};
inline const QColor EncreClignotant{0xB0, 0x4A, 0x00};
} // namespace GEMPSY

// Windows CE: the 640 x 480 screen at its size, white where no element was
// drawn.
namespace WINDOWSCE
{
inline constexpr int Echelle = 1;
inline const QColor FondEcran = Qt::white;
} // namespace WINDOWSCE

inline const QColor Cadre{0x3C, 0x3C, 0x3C};
inline const QColor Coupure{0xE0, 0x10, 0x10};

// Where a screen rectangle (in the kiosk's pixels) lies in the picture.
QRect RectangleGEMPSY(int X, int Y, int Largeur, int Hauteur);
QRect RectangleWINDOWSCE(int X, int Y, int Largeur, int Hauteur);

QImage ImageGEMPSY(const EcranGEMPSY::TEcran &Ecran, bool ClignotantsEteints = false);
QImage ImageWINDOWSCE(const EcranWINDOWSCE::TEcran &Ecran);

// A colour value of the settings (red in the low byte) as a colour; a system
// colour (a negative value) as `Defaut`.
QColor CouleurDeValeur(long long Valeur, const QColor &Defaut);

// The picture of the screen these frames leave on a kiosk, read by the
// model's decoder (DecodeurDuModele, fresh); a null picture for a
// model without a screen layout. `ClignotantsEteints`: the GEMPSY picture
// with its blinking text off.
QImage ImageDesTrames(IDecodeur &Decodeur, const std::vector<QByteArray> &Trames, bool ClignotantsEteints = false);
} // namespace RenduEcran
