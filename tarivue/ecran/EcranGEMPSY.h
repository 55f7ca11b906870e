#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <vector>

// The screen of a GEMPSY kiosk as the frames it received leave it, read from
// the frames alone (not from the driver's code, so that it can judge it).
//
// The screen is 120 x 64 pixels: 20 columns of the 6 x 8 font and 16 rows of
// 4 pixels. A text-line frame puts its characters from its row byte (row
// 0x30 + r starts r x 4 pixels down) and its column byte (column 0x30 + c
// starts c characters of its font from the left edge), one font cell each;
// a cell covers whatever was there before. The clear-screen frame (0x1F)
// empties it.
namespace EcranGEMPSY
{
inline constexpr int LargeurPixels = 120;
inline constexpr int HauteurPixels = 64;
inline constexpr int Colonnes = 20;
inline constexpr int Rangees = 16;
inline constexpr int PixelsParRangee = 4;

enum class TMode {
    Normal,
    Clignotant,
    Inverse,
};

// One font: its byte in the frames, the lines and width bytes that go with
// it, its name and its cell in pixels.
struct TPolice {
    char Octet;
    char Lignes;
    char Largeur;
    const char *Nom;
    int LargeurCase;
    int HauteurCase;
};

// The font of a font byte, or null for a byte no font has.
const TPolice *PoliceDeOctet(char Octet);

// One character on the screen.
struct TCase {
    QChar Caractere;
    TMode Mode;
    const TPolice *Police;
    int Rangee;  // from the row byte, 0 at the top; may lie outside 0 to 15
    int Colonne; // from the column byte plus the character's place, in characters of its font

    int X() const { return Colonne * Police->LargeurCase; }
    int Y() const { return Rangee * PixelsParRangee; }
    // Part of the cell lies outside the screen: the kiosk shows it cut.
    bool Coupee() const
    {
        return X() < 0 || Y() < 0 || X() + Police->LargeurCase > LargeurPixels || Y() + Police->HauteurCase > HauteurPixels;
    }
    // No part of the cell is on the screen.
    bool Invisible() const
    {
        return X() >= LargeurPixels || Y() >= HauteurPixels || X() + Police->LargeurCase <= 0 || Y() + Police->HauteurCase <= 0;
    }
};

// A text-line frame read: mode byte, font byte, row, column, lines and width
// bytes, then the characters (bytes outside printable ASCII read as ".").
struct TLigne {
    TMode Mode;
    const TPolice *Police;
    int Rangee;
    int Colonne;
    char Lignes;
    char Largeur;
    QString Texte;
};

// The text line a frame carries; false for a frame that is not one (too
// short, unknown mode or font byte).
bool LitLigne(const QByteArray &Trame, TLigne &Ligne);

class TEcran
{
public:
    // Applies one frame. False for a frame that is neither a clear screen
    // nor a text line; the screen then stays as it was.
    bool Applique(const QByteArray &Trame);
    void Efface() { FCases.clear(); }

    // The characters in the order they were drawn: a later one covers an
    // earlier one in the same place.
    const std::vector<TCase> &Cases() const { return FCases; }

private:
    std::vector<TCase> FCases;
};
} // namespace EcranGEMPSY
