#include "Decodage.h"

#include <QStringList>

#include <array>
#include <vector>

// A GEMPSY kiosk receives a clear-screen frame (the byte 0x1F) and text-line
// frames: mode, font, row, column, lines and width bytes, then the
// characters. Its screen is 120 x 64 pixels: 16 rows of 4 pixels, 20 columns
// of the 6 x 8 font's 6 pixels. The decoder draws that screen on a grid of
// 16 x 20 cells, each character in the top-left cell of the block its font
// covers (6 x 8: 1 x 2 cells, 8 x 12: 1 x 3, 12 x 16: 2 x 4, 12 x 32: 2 x 8);
// the 8 x 12 font is drawn one cell per character, so a line of it looks a
// quarter narrower than on the kiosk but stays readable.
namespace
{
struct TPolice {
    char Octet;
    char Lignes;
    char Largeur;
    const char *Nom;
    int Colonnes; // cells per character, across
    int Rangees;  // cells per character, down
    int PixelsLargeur;
};

constexpr std::array<TPolice, 4> Polices{{
    {'1', '8', 'D', "6x8", 1, 2, 6},
    {'2', '5', '?', "8x12", 1, 3, 8},
    {'3', '4', ':', "12x16", 2, 4, 12},
    {'7', '2', ':', "12x32", 2, 8, 12},
}};

constexpr int Hauteur = 16;
constexpr int Largeur = 20;

const TPolice *Police(char Octet)
{
    for (const TPolice &police : Polices)
        if (police.Octet == Octet)
            return &police;
    return nullptr;
}

QString Mode(char Octet)
{
    switch (Octet) {
    case '\x1B':
        return QStringLiteral("normal");
    case '\x20':
        return QStringLiteral("clignotant");
    case '\x21':
        return QStringLiteral("inverse vidéo");
    default:
        return {};
    }
}

QString Brut(const QByteArray &Trame)
{
    return QStringLiteral("Trame non reconnue (%1 octets) : %2").arg(Trame.size()).arg(QString::fromLatin1(Trame.toHex(' ')));
}

class TDecodeurGEMPSY final : public IDecodeur
{
public:
    TDecodeurGEMPSY() { Efface(); }

    QString Decode(const QByteArray &Trame) override
    {
        if (Trame == "\x1F") {
            Efface();
            FDessine = true;
            return QStringLiteral("Effacement de l'écran");
        }
        if (Trame.size() < 7)
            return Brut(Trame);
        const QString mode = Mode(Trame[0]);
        const TPolice *police = Police(Trame[1]);
        if (mode.isEmpty() || police == nullptr)
            return Brut(Trame);
        const int rangee = static_cast<unsigned char>(Trame[2]) - 0x30 + 1;
        const int colonne = static_cast<unsigned char>(Trame[3]) - 0x30 + 1;
        QString texte;
        for (const char c : Trame.mid(6)) {
            const auto octet = static_cast<unsigned char>(c);
            texte += octet >= 0x20 && octet < 0x7F ? QLatin1Char(c) : QLatin1Char('.');
        }
        QString description = QStringLiteral("Ligne %1, police %2, rangée %3, colonne %4 : \"%5\"")
                                  .arg(mode, QString::fromLatin1(police->Nom))
                                  .arg(rangee)
                                  .arg(colonne)
                                  .arg(texte);
        QStringList remarques;
        if (Trame[4] != police->Lignes || Trame[5] != police->Largeur)
            remarques << QStringLiteral("octets lignes/largeur %1 %2 inattendus pour cette police")
                             .arg(static_cast<unsigned char>(Trame[4]), 2, 16, QLatin1Char('0'))
                             .arg(static_cast<unsigned char>(Trame[5]), 2, 16, QLatin1Char('0'));
        const int caracteres = Largeur * 6 / police->PixelsLargeur;
        if (colonne < 1 || colonne - 1 + texte.size() > caracteres)
            remarques << QStringLiteral("dépasse la largeur de %1 caractères").arg(caracteres);
        if (rangee < 1 || rangee - 1 + police->Rangees > Hauteur)
            remarques << QStringLiteral("sous le bas de l'écran");
        if (!remarques.isEmpty())
            description += QStringLiteral(" (") + remarques.join(QStringLiteral(", ")) + QLatin1Char(')');
        Dessine(*police, rangee, colonne, texte);
        return description;
    }

    QString Fin() override
    {
        if (!FDessine)
            return {};
        QStringList lignes;
        const QString bord = QLatin1Char('+') + QString(Largeur, QLatin1Char('-')) + QLatin1Char('+');
        lignes << QStringLiteral("Écran de la borne (20 x 16) :") << bord;
        for (int r = 0; r < Hauteur; ++r)
            lignes << QLatin1Char('|') + FGrille[static_cast<std::size_t>(r)] + QStringLiteral("| %1").arg(r + 1, 2);
        lignes << bord;
        return lignes.join(QLatin1Char('\n'));
    }

private:
    void Efface()
    {
        for (QString &ligne : FGrille)
            ligne = QString(Largeur, QLatin1Char(' '));
    }

    // Each character in the top-left cell of its block; the rest of the
    // block is blanked, as the kiosk paints the whole cell.
    void Dessine(const TPolice &Police, int Rangee, int Colonne, const QString &Texte)
    {
        FDessine = true;
        for (qsizetype i = 0; i < Texte.size(); ++i) {
            const int x = static_cast<int>(((Colonne - 1) + i) * Police.Colonnes);
            const int y = Rangee - 1;
            for (int dy = 0; dy < Police.Rangees; ++dy)
                for (int dx = 0; dx < Police.Colonnes; ++dx)
                    Pose(y + dy, x + dx, dx == 0 && dy == 0 ? Texte[i] : QLatin1Char(' '));
        }
    }

    void Pose(int Rangee, int Colonne, QChar C)
    {
        if (Rangee >= 0 && Rangee < Hauteur && Colonne >= 0 && Colonne < Largeur)
            FGrille[static_cast<std::size_t>(Rangee)][Colonne] = C;
    }

    std::array<QString, Hauteur> FGrille;
    bool FDessine = false;
};
} // namespace

std::unique_ptr<IDecodeur> CreeDecodeurGEMPSY()
{
    return std::make_unique<TDecodeurGEMPSY>();
}
