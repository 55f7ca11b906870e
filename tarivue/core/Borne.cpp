#include "Borne.h"

#include "CodePage.h"
#include "Erreur.h"
#include "FicheBorne.h"
#include "TextesBornes.h"
#include "_Chaines.h"

#include <QThread>

void TBorne::Attendre(int Millisecondes)
{
    if (FichePrincipale != nullptr)
        FichePrincipale->Pause(Millisecondes);
    else
        QThread::msleep(static_cast<unsigned long>(Millisecondes));
}

void TBorne::EffaceEcranPuisAttend(const QString &Trame, int Millisecondes)
{
    try {
        if (FichePrincipale != nullptr)
            FichePrincipale->EnvoyerTrame(Trame);
        // The kiosk ignores frames while it clears its screen.
        Attendre(Millisecondes);
    } catch (const std::exception &e) {
        if (FichePrincipale != nullptr)
            FichePrincipale->AlimenteHistorique(TextesBornes::EchecEffacement + MessageDe(e));
    }
}

QString TBorne::CodePremierMot(const QString &TrameRecu) const
{
    static const TDelimiteurs tabulation = Delimiteurs("\t");
    const QByteArray mot = ExtraitMot(1, CodePage::Encode(TrameRecu), tabulation, '\0');
    QString code;
    for (const char c : mot)
        if (EstChiffre(c))
            code.append(QLatin1Char(c));
    if (code.size() == 12 && FichePrincipale != nullptr)
        FichePrincipale->EanCalculeDernierDigit(code);
    return code;
}

bool EnPromo(const IFicheBorne &Fiche)
{
    const TDateTime maintenant = Horloge::MaintenantDT();
    return Fiche.Article_Promo_Du <= maintenant && maintenant <= Fiche.Article_Promo_Au;
}
