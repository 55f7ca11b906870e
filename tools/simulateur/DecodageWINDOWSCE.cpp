#include "Decodage.h"

#include <QStringList>

#include <vector>

// A Windows CE kiosk receives ";"-separated text commands: "1" clears the
// screen; "C;police;taille;couleur;fond;alignement;texte" draws one element,
// C from 2 to 7, the text being the rest of the frame (";" included).
// Colours hold red in the low byte.
namespace
{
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

class TDecodeurWINDOWSCE final : public IDecodeur
{
public:
    QString Decode(const QByteArray &Trame) override
    {
        FRecue = true;
        if (Trame == "1") {
            FEcran.clear();
            return QStringLiteral("Effacement de l'écran");
        }
        // Six separators at most: what follows the sixth is the text.
        QList<QByteArray> champs;
        qsizetype debut = 0;
        while (champs.size() < 6) {
            const qsizetype separateur = Trame.indexOf(';', debut);
            if (separateur < 0)
                return Brut(Trame);
            champs << Trame.mid(debut, separateur - debut);
            debut = separateur + 1;
        }
        const QString texte = QString::fromLatin1(Trame.mid(debut));
        long long valeurs[6];
        for (int i = 0; i < 6; ++i) {
            bool ok = false;
            valeurs[i] = champs.at(i).toLongLong(&ok);
            if (!ok)
                return Brut(Trame);
        }
        const long long commande = valeurs[0];
        if (commande < 2 || commande > 7)
            return Brut(Trame);
        const QString element = Nom(NomsElements, commande - 2);
        FEcran.push_back(QStringLiteral("[%1] %2").arg(element, texte));
        return QStringLiteral("Commande %1 (%2) : police %3 (%4), taille %5, couleur %6, fond %7, "
                              "alignement %8 (%9), texte \"%10\"")
            .arg(QString::number(commande), element, QString::number(valeurs[1]), Nom(NomsPolices, valeurs[1]),
                 QString::number(valeurs[2]), Couleur(valeurs[3]), Couleur(valeurs[4]), QString::number(valeurs[5]),
                 Nom(NomsAlignements, valeurs[5]))
            .arg(texte);
    }

    // The texts drawn since the last clear screen, in the order received;
    // nothing when no frame came.
    QString Fin() override
    {
        if (!FRecue)
            return {};
        if (FEcran.empty())
            return QStringLiteral("Écran de la borne : vide");
        QStringList lignes = {QStringLiteral("Écran de la borne :")};
        for (const QString &ligne : FEcran)
            lignes << QStringLiteral("  ") + ligne;
        return lignes.join(QLatin1Char('\n'));
    }

private:
    std::vector<QString> FEcran;
    bool FRecue = false;
};
} // namespace

std::unique_ptr<IDecodeur> CreeDecodeurWINDOWSCE()
{
    return std::make_unique<TDecodeurWINDOWSCE>();
}
