#include "ConsoleGEMPSY.h"

namespace ConsoleGEMPSY
{
const std::array<TInstruction, 6> &Instructions()
{
    // 1234 is the controller's default listening port, so that the kiosk sends
    // its scans where the controller listens; 1233 is the message server's.
    static const std::array<TInstruction, 6> instructions{{
        {QStringLiteral("printenv"), QStringLiteral("Renvoi la liste des paramètres de la borne"), QString(), QString()},
        {QStringLiteral("pcpserver"), QStringLiteral("Veuillez indiquer l'adresse IP du serveur de controle de prix."),
         QStringLiteral("Adresse du serveur :"), QStringLiteral("192.168.0.2")},
        {QStringLiteral("pcpport"), QStringLiteral("Veuillez indiquer le numéro de port du serveur de controle de prix."),
         QStringLiteral("Port du serveur :"), QStringLiteral("1234")},
        {QStringLiteral("pcmpserver"), QStringLiteral("Veuillez indiquer l'adresse IP du serveur de message."),
         QStringLiteral("Adresse du serveur :"), QStringLiteral("192.168.0.2")},
        {QStringLiteral("pcmpport"), QStringLiteral("Veuillez indiquer le numéro de port du serveur de message."),
         QStringLiteral("Port du serveur :"), QStringLiteral("1233")},
        {QStringLiteral("text"),
         QStringLiteral(" Veuillez renseigner le texte à utiliser pour le message d'invitation, le message par defaut est remplacé par celui-ci."),
         QStringLiteral("Message d'invitation:"), QStringLiteral("BORNE de CONTROLE PASSEZ LE PRODUIT")},
    }};
    return instructions;
}

QStringList LignesInstruction(int Index, const QString &Valeur)
{
    if (Index < 0 || Index >= static_cast<int>(Instructions().size()))
        return {};
    if (Index == 0)
        return {QStringLiteral("printenv")};
    if (Valeur.isEmpty())
        return {};
    const QString &nom = Instructions()[static_cast<std::size_t>(Index)].Nom;
    return {QStringLiteral("setenv ") + nom + QLatin1Char(' ') + Valeur, QStringLiteral("printenv ") + nom};
}

QStringList ReponsesConnexion(const QString &Recu, const QString &Utilisateur, const QString &MotDePasse)
{
    QStringList lignes;
    if (Recu.contains(QLatin1String("login")))
        lignes << Utilisateur;
    if (Recu.contains(QLatin1String("Password")))
        lignes << MotDePasse;
    return lignes;
}
} // namespace ConsoleGEMPSY
