#include "Borne.h"

#include "FicheBorne.h"

#include <QThread>

void TBorne::Attendre(int Millisecondes)
{
    if (FichePrincipale != nullptr)
        FichePrincipale->Pause(Millisecondes);
    else
        QThread::msleep(static_cast<unsigned long>(Millisecondes));
}

bool EnPromo(const IFicheBorne &Fiche)
{
    const TDateTime maintenant = Horloge::MaintenantDT();
    return Fiche.Article_Promo_Du <= maintenant && maintenant <= Fiche.Article_Promo_Au;
}
