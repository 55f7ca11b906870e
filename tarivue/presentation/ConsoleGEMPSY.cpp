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

QString TexteAffiche(const QString &Recu)
{
    QString texte = Recu;
    texte.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    texte.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (texte.endsWith(QLatin1Char('\n')))
        texte.chop(1);
    return texte.size() > CaracteresParMorceau ? texte.right(CaracteresParMorceau) : texte;
}
} // namespace ConsoleGEMPSY

void TSessionGEMPSY::Connectee()
{
    FConnexionAutomatique = true;
    FMotDePasseEnvoye = false;
}

void TSessionGEMPSY::Deconnectee()
{
    FConnexionAutomatique = false;
}

QStringList TSessionGEMPSY::Instruction(int Index, const QString &Valeur)
{
    const QStringList lignes = ConsoleGEMPSY::LignesInstruction(Index, Valeur);
    if (!lignes.isEmpty())
        FConnexionAutomatique = false;
    return lignes;
}

QStringList TSessionGEMPSY::Recu(const QString &Texte, const QString &Utilisateur, const QString &MotDePasse)
{
    if (!FConnexionAutomatique)
        return {};
    QStringList lignes;
    if (Texte.contains(QLatin1String("login")))
        lignes << Utilisateur;
    if (!FMotDePasseEnvoye && Texte.contains(QLatin1String("Password"))) {
        FMotDePasseEnvoye = true;
        lignes << MotDePasse;
    }
    return lignes;
}
