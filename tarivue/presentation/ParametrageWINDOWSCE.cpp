#include "ParametrageWINDOWSCE.h"

#include "windowsce/__BORNE_WINDOWSCE.h"

namespace ParametrageWINDOWSCE
{
const QStringList &Polices()
{
    static const QStringList polices = {QStringLiteral("Arial"), QStringLiteral("Tahoma")};
    return polices;
}

const QStringList &Alignements()
{
    static const QStringList alignements = {QStringLiteral("Gauche"), QStringLiteral("Centre"), QStringLiteral("Droite")};
    return alignements;
}

constinit const std::array<TCouleurStandard, 16> CouleursStandard = {{
    {"Noir", 0x000000},
    {"Marron", 0x000080},
    {"Vert", 0x008000},
    {"Olive", 0x008080},
    {"Bleu marine", 0x800000},
    {"Violet", 0x800080},
    {"Sarcelle", 0x808000},
    {"Gris", 0x808080},
    {"Argent", 0xC0C0C0},
    {"Rouge", 0x0000FF},
    {"Citron vert", 0x00FF00},
    {"Jaune", 0x00FFFF},
    {"Bleu", 0xFF0000},
    {"Fuchsia", 0xFF00FF},
    {"Cyan", 0xFFFF00},
    {"Blanc", 0xFFFFFF},
}};

TChoix ChoixListe(const QStringList &Entrees, std::int32_t Valeur, const QString &TexteHorsListe)
{
    TChoix choix;
    for (qsizetype i = 0; i < Entrees.size(); ++i)
        choix.Entrees.push_back({Entrees.at(i), static_cast<std::int32_t>(i)});
    if (Valeur >= 0 && Valeur < Entrees.size()) {
        choix.Selection = Valeur;
    } else {
        choix.Entrees.push_back({TexteHorsListe, Valeur});
        choix.Selection = static_cast<int>(Entrees.size());
    }
    return choix;
}

TChoix ChoixPolice(std::int32_t Valeur)
{
    return ChoixListe(Polices(), Valeur, QStringLiteral("Valeur hors liste : %1").arg(Valeur));
}

TChoix ChoixTaille(std::int32_t Valeur)
{
    return ChoixListe(TaillesPolice, Valeur,
                      QStringLiteral("Valeur hors liste : %1 (taille envoyée : %2)")
                          .arg(QString::number(Valeur), TrameWINDOWSCE::TailleEnPoints(Valeur)));
}

TChoix ChoixAlignement(std::int32_t Valeur)
{
    return ChoixListe(Alignements(), Valeur, QStringLiteral("Valeur hors liste : %1").arg(Valeur));
}

TChoix ChoixCouleur(std::int32_t Valeur)
{
    TChoix choix{{}, -1};
    for (const TCouleurStandard &couleur : CouleursStandard) {
        if (couleur.Valeur == Valeur)
            choix.Selection = static_cast<int>(choix.Entrees.size());
        choix.Entrees.push_back({QString::fromUtf8(couleur.Nom), couleur.Valeur});
    }
    if (choix.Selection < 0) {
        choix.Selection = static_cast<int>(choix.Entrees.size());
        choix.Entrees.push_back({QStringLiteral("Couleur du fichier : %1").arg(Valeur), Valeur});
    }
    return choix;
}
} // namespace ParametrageWINDOWSCE
