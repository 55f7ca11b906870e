#include "RenduEcran.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace RenduEcran
{
namespace
{
// The marks along the four edges where something ran off the screen, in
// pixels of the picture.
struct TCoupures {
    std::vector<std::pair<int, int>> Droite, Bas, Gauche, Haut; // spans along the edge

    void Dessine(QPainter &Peintre, const QRect &Ecran) const
    {
        const int e = Bord / 2;
        for (const auto &[debut, fin] : Droite)
            Peintre.fillRect(QRect(Ecran.right() + 2, debut, e, fin - debut), Coupure);
        for (const auto &[debut, fin] : Gauche)
            Peintre.fillRect(QRect(Ecran.left() - 2 - e, debut, e, fin - debut), Coupure);
        for (const auto &[debut, fin] : Bas)
            Peintre.fillRect(QRect(debut, Ecran.bottom() + 2, fin - debut, e), Coupure);
        for (const auto &[debut, fin] : Haut)
            Peintre.fillRect(QRect(debut, Ecran.top() - 2 - e, fin - debut, e), Coupure);
    }

    // Records which edges the rectangle passes.
    void Note(const QRect &Cellule, const QRect &Ecran)
    {
        const int haut = std::clamp(Cellule.top(), Ecran.top(), Ecran.bottom() + 1);
        const int bas = std::clamp(Cellule.bottom() + 1, Ecran.top(), Ecran.bottom() + 1);
        const int gauche = std::clamp(Cellule.left(), Ecran.left(), Ecran.right() + 1);
        const int droite = std::clamp(Cellule.right() + 1, Ecran.left(), Ecran.right() + 1);
        if (Cellule.right() > Ecran.right() && bas > haut)
            Droite.emplace_back(haut, bas);
        if (Cellule.left() < Ecran.left() && bas > haut)
            Gauche.emplace_back(haut, bas);
        if (Cellule.bottom() > Ecran.bottom() && droite > gauche)
            Bas.emplace_back(gauche, droite);
        if (Cellule.top() < Ecran.top() && droite > gauche)
            Haut.emplace_back(gauche, droite);
    }
};

QImage NouvelleImage(int LargeurEcran, int HauteurEcran)
{
    QImage image(LargeurEcran + 2 * Bord, HauteurEcran + 2 * Bord, QImage::Format_RGB32);
    image.fill(Cadre);
    return image;
}

// One character stretched to fill its cell, as the kiosk's bitmap fonts do.
void DessineCaractere(QPainter &Peintre, const QRectF &Cellule, QChar Caractere, const QColor &Couleur)
{
    QFont police(QStringLiteral("DejaVu Sans Mono"));
    police.setStyleHint(QFont::Monospace);
    police.setBold(true);
    police.setPixelSize(100);
    const QFontMetricsF mesures(police);
    const qreal hauteur = mesures.ascent() + mesures.descent();
    const qreal largeur = mesures.horizontalAdvance(QLatin1Char('M'));
    Peintre.save();
    Peintre.translate(Cellule.topLeft());
    Peintre.scale(Cellule.width() / largeur, Cellule.height() / hauteur);
    Peintre.setFont(police);
    Peintre.setPen(Couleur);
    Peintre.drawText(QPointF(0, mesures.ascent()), QString(Caractere));
    Peintre.restore();
}
} // namespace

QRect RectangleGEMPSY(int X, int Y, int Largeur, int Hauteur)
{
    return {Bord + X * GEMPSY::Echelle, Bord + Y * GEMPSY::Echelle, Largeur * GEMPSY::Echelle, Hauteur * GEMPSY::Echelle};
}

QRect RectangleWINDOWSCE(int X, int Y, int Largeur, int Hauteur)
{
    return {Bord + X * WINDOWSCE::Echelle, Bord + Y * WINDOWSCE::Echelle, Largeur * WINDOWSCE::Echelle,
            Hauteur * WINDOWSCE::Echelle};
}

QColor CouleurDeValeur(long long Valeur, const QColor &Defaut)
{
    if (Valeur < 0 || Valeur > 0xFFFFFF)
        return Defaut;
    return {static_cast<int>(Valeur & 0xFF), static_cast<int>((Valeur >> 8) & 0xFF), static_cast<int>((Valeur >> 16) & 0xFF)};
}

QImage ImageGEMPSY(const EcranGEMPSY::TEcran &Ecran, bool ClignotantsEteints)
{
    using namespace EcranGEMPSY;
    const QRect ecran = RectangleGEMPSY(0, 0, LargeurPixels, HauteurPixels);
    QImage image = NouvelleImage(ecran.width(), ecran.height());
    QPainter peintre(&image);
    peintre.setRenderHint(QPainter::Antialiasing);
    peintre.setRenderHint(QPainter::TextAntialiasing);
    peintre.fillRect(ecran, GEMPSY::Fond);
    TCoupures coupures;
    peintre.save();
    peintre.setClipRect(ecran);
    for (const TCase &c : Ecran.Cases()) {
        const QRect cellule = RectangleGEMPSY(c.X(), c.Y(), c.Police->LargeurCase, c.Police->HauteurCase);
        if (c.Coupee())
            coupures.Note(cellule, ecran);
        if (c.Invisible())
            continue;
        QColor fond = GEMPSY::Fond;
        QColor encre = GEMPSY::Encre;
        if (c.Mode == TMode::Inverse)
            std::swap(fond, encre);
        else if (c.Mode == TMode::Clignotant && ClignotantsEteints) {
            peintre.fillRect(cellule, fond);
            continue;
        } else if (c.Mode == TMode::Clignotant) {
            fond = GEMPSY::FondClignotant;
            encre = GEMPSY::EncreClignotant;
        }
        peintre.fillRect(cellule, fond);
        DessineCaractere(peintre, cellule, c.Caractere, encre);
    }
    peintre.restore();
    coupures.Dessine(peintre, ecran);
    return image;
}

QImage ImageWINDOWSCE(const EcranWINDOWSCE::TEcran &Ecran)
{
    using namespace EcranWINDOWSCE;
    const QRect ecran = RectangleWINDOWSCE(0, 0, LargeurPixels, HauteurPixels);
    QImage image = NouvelleImage(ecran.width(), ecran.height());
    QPainter peintre(&image);
    peintre.setRenderHint(QPainter::TextAntialiasing);
    peintre.fillRect(ecran, WINDOWSCE::FondEcran);
    TCoupures coupures;
    const int marge = 4 * WINDOWSCE::Echelle;
    int y = ecran.top();
    peintre.save();
    peintre.setClipRect(ecran);
    for (const TElement &e : Ecran.Elements()) {
        QFont police;
        // Arial and Tahoma where the system has them, the nearest free fonts
        // otherwise; Tahoma is the narrower of the two.
        if (e.Police == 1)
            police.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")});
        else
            police.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        police.setStyleHint(QFont::SansSerif);
        const long long taille = std::clamp<long long>(e.Taille, 1, 400);
        police.setPixelSize(static_cast<int>(taille * PixelsParPouce * WINDOWSCE::Echelle / 72));
        peintre.setFont(police);
        int drapeaux = Qt::TextWordWrap | Qt::AlignTop;
        drapeaux |= e.Alignement == 1 ? Qt::AlignHCenter : e.Alignement == 2 ? Qt::AlignRight
                                                                             : Qt::AlignLeft;
        const QRect place(ecran.left() + marge, y, ecran.width() - 2 * marge, 1 << 20);
        const QRect occupe = peintre.boundingRect(place, drapeaux, e.Texte);
        const int hauteur = std::max(occupe.height(), QFontMetrics(police).height());
        const QRect bande(ecran.left(), y, ecran.width(), hauteur);
        peintre.fillRect(bande, CouleurDeValeur(e.CouleurFond, Qt::white));
        peintre.setPen(CouleurDeValeur(e.Couleur, Qt::black));
        peintre.drawText(QRect(place.left(), y, place.width(), hauteur), drapeaux, e.Texte);
        // A word wider than the screen runs off its side, a band below the
        // last row off its bottom.
        const QRect texte(occupe.left(), y, std::max(occupe.width(), 1), hauteur);
        if (texte.left() < ecran.left() || texte.right() > ecran.right() || bande.bottom() > ecran.bottom())
            coupures.Note(texte, ecran);
        y += hauteur;
    }
    peintre.restore();
    coupures.Dessine(peintre, ecran);
    return image;
}

QImage ImageDesTrames(IDecodeur &Decodeur, const std::vector<QByteArray> &Trames, bool ClignotantsEteints)
{
    class TPeintre final : public IVueEcran
    {
    public:
        explicit TPeintre(bool LClignotantsEteints)
            : ClignotantsEteints(LClignotantsEteints)
        {
        }
        void Montre(const EcranGEMPSY::TEcran &Ecran) override { Image = ImageGEMPSY(Ecran, ClignotantsEteints); }
        void Montre(const EcranWINDOWSCE::TEcran &Ecran) override { Image = ImageWINDOWSCE(Ecran); }
        bool ClignotantsEteints;
        QImage Image;
    };
    for (const QByteArray &trame : Trames)
        Decodeur.Decode(trame);
    TPeintre peintre(ClignotantsEteints);
    Decodeur.MontreEcran(peintre);
    return peintre.Image;
}
} // namespace RenduEcran
