#include "Decodage.h"
#include "EcranWINDOWSCE.h"

#include <QStringList>

// The Windows CE decoder describes each frame and, at the end, lists the
// elements on the screen.
namespace
{
using namespace EcranWINDOWSCE;

const char *const NomsElements[] = {"Libellé", "Prix", "Prix promo", "Article inconnu", "Copyright", "Message invite"};
const char *const NomsPolices[] = {"Arial", "Tahoma"};
const char *const NomsAlignements[] = {"Gauche", "Centre", "Droite"};

template <std::size_t N>
QString Nom(const char *const (&Noms)[N], long long Index)
{
    if (Index < 0 || static_cast<std::size_t>(Index) >= N)
        return QStringLiteral("inconnu");
    return QString::fromUtf8(Noms[Index]);
}

// "#RRGGBB" of a colour value, or nothing for a system colour (negative).
QString Couleur(long long Valeur)
{
    if (Valeur < 0 || Valeur > 0xFFFFFF)
        return QStringLiteral("%1 (couleur système)").arg(Valeur);
    const auto octet = [&](int decalage) {
        return QStringLiteral("%1").arg((Valeur >> decalage) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    };
    return QStringLiteral("%1 (#%2%3%4)").arg(QString::number(Valeur), octet(0), octet(8), octet(16));
}

QString Brut(const QByteArray &Trame)
{
    return QStringLiteral("Trame non reconnue (%1 octets) : %2").arg(Trame.size()).arg(QString::fromLatin1(Trame.toHex(' ')));
}

class TDecodeur final : public TDecodeurWINDOWSCE
{
public:
    QString Decode(const QByteArray &Trame) override
    {
        FRecue = true;
        if (Trame == "1") {
            FEcran.Efface();
            return QStringLiteral("Effacement de l'écran");
        }
        TElement e;
        if (!LitElement(Trame, e))
            return Brut(Trame);
        FEcran.Applique(Trame);
        const QString element = Nom(NomsElements, e.Commande - 2);
        return QStringLiteral("Commande %1 (%2) : police %3 (%4), taille %5, couleur %6, fond %7, "
                              "alignement %8 (%9), texte \"%10\"")
            .arg(QString::number(e.Commande), element, QString::number(e.Police), Nom(NomsPolices, e.Police),
                 QString::number(e.Taille), Couleur(e.Couleur), Couleur(e.CouleurFond), QString::number(e.Alignement),
                 Nom(NomsAlignements, e.Alignement))
            .arg(e.Texte);
    }

    // The texts drawn since the last clear screen, in the order received;
    // nothing when no frame came.
    QString Fin() override
    {
        if (!FRecue)
            return {};
        if (FEcran.Elements().empty())
            return QStringLiteral("Écran de la borne : vide");
        QStringList lignes = {QStringLiteral("Écran de la borne :")};
        for (const TElement &e : FEcran.Elements())
            lignes << QStringLiteral("  [%1] %2").arg(Nom(NomsElements, e.Commande - 2), e.Texte);
        return lignes.join(QLatin1Char('\n'));
    }

    const TEcran &Ecran() const override { return FEcran; }

private:
    TEcran FEcran;
    bool FRecue = false;
};
} // namespace

std::unique_ptr<TDecodeurWINDOWSCE> CreeDecodeurWINDOWSCE()
{
    return std::make_unique<TDecodeur>();
}
