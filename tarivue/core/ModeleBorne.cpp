#include "ModeleBorne.h"

#include <QStringList>

const TModeleBorne *ModeleDeValeur(std::span<const TModeleBorne> Modeles, std::int64_t Valeur)
{
    for (const TModeleBorne &modele : Modeles)
        if (modele.Valeur == Valeur)
            return &modele;
    return nullptr;
}

QString ValeursDesModeles(std::span<const TModeleBorne> Modeles)
{
    QStringList valeurs;
    for (const TModeleBorne &modele : Modeles)
        valeurs << QStringLiteral("%1 (%2)").arg(modele.Valeur).arg(modele.Nom);
    if (valeurs.size() < 2)
        return valeurs.join(QString());
    const QString derniere = valeurs.takeLast();
    return valeurs.join(QStringLiteral(", ")) + QStringLiteral(" ou ") + derniere;
}
