#include "PortReseau.h"

#include "Erreur.h"
#include "Nombres.h"

#include <QDir>

namespace Ports
{
bool EstValide(std::int64_t Port)
{
    return Port >= Minimum && Port <= Maximum;
}

std::uint16_t LitPort(const QString &Texte)
{
    const std::optional<std::int32_t> port = Nombres::LitEntier(Texte);
    if (!port)
        throw EErreur(QStringLiteral("'%1' n'est pas un nombre entier valide").arg(Texte));
    if (!EstValide(*port))
        throw EErreur(QStringLiteral("Le port %1 n'est pas compris entre 1 et 65535").arg(*port));
    return static_cast<std::uint16_t>(*port);
}

std::uint16_t PortParametre(const QString &Cle, std::int64_t Valeur, const QString &Fichier)
{
    if (!EstValide(Valeur))
        throw EErreur(QStringLiteral("Le paramètre \"%1\" vaut %2 dans \"%3\" : un port est compris entre 1 et 65535")
                          .arg(Cle)
                          .arg(Valeur)
                          .arg(QDir::toNativeSeparators(Fichier)));
    return static_cast<std::uint16_t>(Valeur);
}
} // namespace Ports
