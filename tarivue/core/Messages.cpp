#include "Messages.h"

#include <cstdio>

namespace
{
IBoitesMessage *BoitesInstallees = nullptr;

void VersErreurStandard(const QString &Texte)
{
    std::fprintf(stderr, "%s\n", Texte.toUtf8().constData());
    std::fflush(stderr);
}
} // namespace

namespace Boites
{
void Avertissement(const QString &Texte)
{
    if (BoitesInstallees)
        BoitesInstallees->Avertissement(Texte);
    else
        VersErreurStandard(Texte);
}

void Information(const QString &Texte)
{
    if (BoitesInstallees)
        BoitesInstallees->Information(Texte);
    else
        VersErreurStandard(Texte);
}

bool Question(const QString &Texte)
{
    if (BoitesInstallees)
        return BoitesInstallees->Question(Texte);
    VersErreurStandard(Texte);
    return true;
}

void Installe(IBoitesMessage *Boites)
{
    BoitesInstallees = Boites;
}
} // namespace Boites
