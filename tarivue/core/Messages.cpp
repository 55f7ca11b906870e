#include "Messages.h"

#include "Journal.h"

#include <algorithm>

namespace
{
IBoitesMessage *BoitesInstallees = nullptr;

// A warning box carries a failure or a warning; the others are notices.
void VersErreurStandard(const QString &Texte, TPriorite Priorite)
{
    Journal::EcritErreurStandard(Priorite, Texte);
}
} // namespace

namespace Boites
{
void Avertissement(const QString &Texte)
{
    if (BoitesInstallees)
        BoitesInstallees->Avertissement(Texte);
    else
        VersErreurStandard(Texte, std::min(Journal::PrioriteDuTexte(Texte), TPriorite::Avertissement));
}

void Information(const QString &Texte)
{
    if (BoitesInstallees)
        BoitesInstallees->Information(Texte);
    else
        VersErreurStandard(Texte, TPriorite::Notice);
}

bool Question(const QString &Texte)
{
    if (BoitesInstallees)
        return BoitesInstallees->Question(Texte);
    VersErreurStandard(Texte, TPriorite::Notice);
    return true;
}

void Installe(IBoitesMessage *Boites)
{
    BoitesInstallees = Boites;
}
} // namespace Boites
