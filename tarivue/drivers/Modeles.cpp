#include "Modeles.h"

#include "gempsy/__BORNE_GEMPSY.h"
#include "scantech/__BORNE_SCANTECH.h"
#include "windowsce/__BORNE_WINDOWSCE.h"

namespace
{
template <typename TPilote>
std::unique_ptr<TBorne> Cree()
{
    return std::make_unique<TPilote>();
}
} // namespace

const TModelesBornes &ModelesBornes()
{
    static const TModelesBornes modeles = {
        {.Valeur = BorneGEMPSY,
         .Nom = QStringLiteral("GEMPSY"),
         .Code = QStringLiteral("gempsy"),
         .CreeBorne = Cree<TBorneGEMPSY>,
         .Cles = [] { return ParametresBorne::Cles(ParametresGEMPSY()) << QString::fromLatin1(CleGEMPSY::MotDePasseTelnet); },
         .InviteAuRepos = true,
         .CodeEnPremierMot = true,
         .PortEcoute = TBorneGEMPSY::PortEcouteDefaut,
         .PortEmission = TBorneGEMPSY::PortEmissionDefaut},
        {.Valeur = BorneSCANTECH,
         .Nom = QStringLiteral("SCANTECH"),
         .Code = QStringLiteral("scantech"),
         .CreeBorne = Cree<TBorneSCANTECH>,
         .Cles = [] { return QStringList(); },
         .InviteAuRepos = false,
         .CodeEnPremierMot = false,
         .PortEcoute = TBorneSCANTECH::Port,
         .PortEmission = TBorneSCANTECH::Port},
        {.Valeur = BorneWINDOWSCE,
         .Nom = QStringLiteral("Windows CE"),
         .Code = QStringLiteral("windowsce"),
         .CreeBorne = Cree<TBorneWINDOWSCE>,
         .Cles = [] { return ParametresBorne::Cles(ParametresWINDOWSCE()); },
         .InviteAuRepos = false,
         .CodeEnPremierMot = true,
         .PortEcoute = TBorneWINDOWSCE::PortEcouteDefaut,
         .PortEmission = TBorneWINDOWSCE::PortEmissionDefaut},
    };
    return modeles;
}

const TModeleBorne *ModeleBorne(std::int64_t Valeur)
{
    return ModeleDeValeur(ModelesBornes(), Valeur);
}

const TModeleBorne *ModeleBorne(const QString &Code)
{
    for (const TModeleBorne &modele : ModelesBornes())
        if (modele.Code == Code)
            return &modele;
    return nullptr;
}
