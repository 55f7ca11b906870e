#include "Decodage.h"
#include "EcranGEMPSY.h"

#include <QStringList>

#include <array>

// The GEMPSY decoder describes each frame and, at the end, draws the screen
// on a grid of 16 x 20 cells, each character in the top-left cell of the
// block its font covers (6 x 8: 1 x 2 cells, 8 x 12: 1 x 3, 12 x 16: 2 x 4,
// 12 x 32: 2 x 8); the 8 x 12 font is drawn one cell per character, so a line
// of it looks a quarter narrower than on the kiosk but stays readable.
namespace
{
using namespace EcranGEMPSY;

QString Mode(TMode Mode)
{
    switch (Mode) {
    case TMode::Normal:
        return QStringLiteral("normal");
    case TMode::Clignotant:
        return QStringLiteral("clignotant");
    case TMode::Inverse:
        return QStringLiteral("inverse vidéo");
    }
    return {};
}

QString Brut(const QByteArray &Trame)
{
    return QStringLiteral("Trame non reconnue (%1 octets) : %2").arg(Trame.size()).arg(QString::fromLatin1(Trame.toHex(' ')));
}

class TDecodeur final : public TDecodeurGEMPSY
{
public:
    QString Decode(const QByteArray &Trame) override
    {
        if (Trame == "\x1F") {
            FEcran.Efface();
            FDessine = true;
            return QStringLiteral("Effacement de l'écran");
        }
        TLigne ligne{};
        if (!LitLigne(Trame, ligne))
            return Brut(Trame);
        FEcran.Applique(Trame);
        FDessine = true;
        const TPolice &police = *ligne.Police;
        QString description = QStringLiteral("Ligne %1, police %2, rangée %3, colonne %4 : \"%5\"")
                                  .arg(Mode(ligne.Mode), QString::fromLatin1(police.Nom))
                                  .arg(ligne.Rangee + 1)
                                  .arg(ligne.Colonne + 1)
                                  .arg(ligne.Texte);
        QStringList remarques;
        if (ligne.Lignes != police.Lignes || ligne.Largeur != police.Largeur)
            remarques << QStringLiteral("octets lignes/largeur %1 %2 inattendus pour cette police")
                             .arg(static_cast<unsigned char>(ligne.Lignes), 2, 16, QLatin1Char('0'))
                             .arg(static_cast<unsigned char>(ligne.Largeur), 2, 16, QLatin1Char('0'));
        const int caracteres = LargeurPixels / police.LargeurCase;
        if (ligne.Colonne < 0 || ligne.Colonne + ligne.Texte.size() > caracteres)
            remarques << QStringLiteral("dépasse la largeur de %1 caractères").arg(caracteres);
        if (ligne.Rangee < 0 || ligne.Rangee * PixelsParRangee + police.HauteurCase > HauteurPixels)
            remarques << QStringLiteral("sous le bas de l'écran");
        if (!remarques.isEmpty())
            description += QStringLiteral(" (") + remarques.join(QStringLiteral(", ")) + QLatin1Char(')');
        return description;
    }

    QString Fin() override
    {
        if (!FDessine)
            return {};
        std::array<QString, Rangees> grille;
        for (QString &l : grille)
            l = QString(Colonnes, QLatin1Char(' '));
        // Each character in the top-left cell of its block; the rest of the
        // block is blanked, as the kiosk paints the whole cell.
        for (const TCase &c : FEcran.Cases()) {
            const int largeur = c.Police->LargeurCase >= 12 ? 2 : 1;
            const int hauteur = c.Police->HauteurCase / PixelsParRangee;
            for (int dy = 0; dy < hauteur; ++dy)
                for (int dx = 0; dx < largeur; ++dx) {
                    const int r = c.Rangee + dy;
                    const int k = c.Colonne * largeur + dx;
                    if (r >= 0 && r < Rangees && k >= 0 && k < Colonnes)
                        grille[static_cast<std::size_t>(r)][k] = dx == 0 && dy == 0 ? c.Caractere : QLatin1Char(' ');
                }
        }
        QStringList lignes;
        const QString bord = QLatin1Char('+') + QString(Colonnes, QLatin1Char('-')) + QLatin1Char('+');
        lignes << QStringLiteral("Écran de la borne (20 x 16) :") << bord;
        for (int r = 0; r < Rangees; ++r)
            lignes << QLatin1Char('|') + grille[static_cast<std::size_t>(r)] + QStringLiteral("| %1").arg(r + 1, 2);
        lignes << bord;
        return lignes.join(QLatin1Char('\n'));
    }

    const TEcran &Ecran() const override { return FEcran; }

private:
    TEcran FEcran;
    bool FDessine = false;
};
} // namespace

std::unique_ptr<TDecodeurGEMPSY> CreeDecodeurGEMPSY()
{
    return std::make_unique<TDecodeur>();
}
