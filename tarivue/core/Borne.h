#pragma once

#include <QString>

#include <cstdint>

class IFicheBorne;

// A kiosk driver: parses what its kiosk sends and answers with its frames,
// through the main window's services. The main window creates one at each
// start of the controller and destroys it at the stop; a settings dialog
// creates one without main window, for the settings only.
class TBorne
{
public:
    virtual ~TBorne() = default;

    // Sets FichePrincipale (may be null) and the two ports, loads the settings
    // from `FichierParametres` ("Quillon_Borne.ini" of the suite base folder;
    // a driver without settings ignores it). False when loading failed,
    // no file given included; the ports then keep what they hold.
    virtual bool InitialisationOK(IFicheBorne *LFichePrincipale, const QString &FichierParametres) = 0;

    // Handles one non-empty received text from end to end. May throw (a
    // database error): the controller drops such a failure silently.
    virtual void AnalyseTrame(const QString &TrameRecu) = 0;

    // The whole answer that shows the kiosk's invitation; nothing for a model
    // without one. The controller calls it on its idle schedule for a model
    // whose entry says InviteAuRepos; the settings dialogs' preview for any.
    virtual void AfficheInvite() {}

    // The settings keys of the two ports, named when the controller refuses a
    // port read from the settings file; empty for a port fixed by the model.
    virtual QString ClePortEcoute() const { return {}; }
    virtual QString ClePortEmission() const { return {}; }

    IFicheBorne *FichePrincipale = nullptr; // not owned
    std::int32_t PortEcoute = 0;
    std::int32_t PortEmission = 0;

protected:
    // The kiosk's pause: through the main window when there is one, which
    // records it in the answer's schedule (the frames after it leave no
    // sooner); a real sleep otherwise.
    void Attendre(int Millisecondes);

    // The steps the paced kiosks (GEMPSY, Windows CE) share. The clear-screen
    // frame `Trame` (sent only with a main window), then the pause the kiosk
    // needs to clear its screen; a failure goes to the history as "Une
    // exception est survenue lors demande effacement ecran borne -> " and the
    // reason.
    void EffaceEcranPuisAttend(const QString &Trame, int Millisecondes);
    // The product code of a kiosk that sends the scanned code as the first
    // TAB-separated word (the character 0 quoting, 255 characters at most):
    // the decimal digits of that word; a 12-digit code gets its EAN check
    // digit as the preferences allow (with a main window).
    QString CodePremierMot(const QString &TrameRecu) const;
};
