#include "EcranWINDOWSCE.h"

#include <QList>

namespace EcranWINDOWSCE
{
bool LitElement(const QByteArray &Trame, TElement &Element)
{
    // Six separators at most: what follows the sixth is the text.
    long long valeurs[6];
    qsizetype debut = 0;
    for (long long &valeur : valeurs) {
        const qsizetype separateur = Trame.indexOf(';', debut);
        if (separateur < 0)
            return false;
        bool ok = false;
        valeur = Trame.mid(debut, separateur - debut).toLongLong(&ok);
        if (!ok)
            return false;
        debut = separateur + 1;
    }
    if (valeurs[0] < 2 || valeurs[0] > 7)
        return false;
    Element = {static_cast<int>(valeurs[0]), valeurs[1], valeurs[2], valeurs[3], valeurs[4], valeurs[5],
               QString::fromLatin1(Trame.mid(debut))};
    return true;
}

bool TEcran::Applique(const QByteArray &Trame)
{
    if (Trame == "1") {
        Efface();
        return true;
    }
    TElement element;
    if (!LitElement(Trame, element))
        return false;
    FElements.push_back(std::move(element));
    return true;
}
} // namespace EcranWINDOWSCE
