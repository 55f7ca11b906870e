#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// The screen of a Windows CE kiosk as the frames it received leave it, read
// from the frames alone (not from the driver's code, so that it can judge it).
//
// The kiosk takes ";"-separated text commands: "1" clears the screen;
// "C;police;taille;couleur;fond;alignement;texte" draws one element, C from 2
// to 7, the text being the rest of the frame (";" included). The elements
// stack from the top of the screen in the order they come, each a band of the
// screen's width in its background colour. Colours hold red in the low byte.
namespace EcranWINDOWSCE
{
// The screen in pixels, and the resolution that turns points into pixels.
inline constexpr int LargeurPixels = 640;
inline constexpr int HauteurPixels = 480;
inline constexpr int PixelsParPouce = 96;

struct TElement {
    int Commande; // 2 label, 3 price, 4 promotional price, 5 unknown code, 6 closing line, 7 invitation
    long long Police;
    long long Taille; // in points
    long long Couleur;
    long long CouleurFond;
    long long Alignement;
    QString Texte;
};

// The element a display frame carries; false for a frame that is not one
// (fewer than six ";", a field that is not an integer, a command outside 2
// to 7). The text reads one byte per character.
bool LitElement(const QByteArray &Trame, TElement &Element);

class TEcran
{
public:
    // Applies one frame. False for a frame that is neither a clear screen
    // nor a display frame; the screen then stays as it was.
    bool Applique(const QByteArray &Trame);
    void Efface() { FElements.clear(); }

    // The elements drawn since the last clear screen, top to bottom.
    const std::vector<TElement> &Elements() const { return FElements; }

private:
    std::vector<TElement> FElements;
};
} // namespace EcranWINDOWSCE
