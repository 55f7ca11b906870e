#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class IContexteRecherche;
class TProgrammeReponse;
struct TFicheArticle;

// A kiosk driver: parses what its kiosk sends and records its answer. The
// controller creates one at each start and destroys it at the stop; a
// settings dialog creates one for the settings and its screen preview only.
//
// A driver holds no pointer back to whoever uses it: each datagram comes
// with the lookup to use (IContexteRecherche) and the answer object that
// records, in order, the frames, the pauses the kiosk needs, the history
// lines and the window's display fields (TProgrammeReponse). Nothing is sent and
// nothing sleeps while a driver runs; the controller plays the answer out,
// a settings dialog reads its frames, and an answer nobody plays is simply
// dropped.
class TBorne
{
public:
    virtual ~TBorne() = default;

    // Sets the two ports and loads the settings from `FichierParametres`
    // ("Quillon_Borne.ini" of the suite base folder; a driver without
    // settings ignores it). False when loading failed, no file given
    // included; the ports then keep what they hold. What the operator must
    // learn (the failure, a setting replaced) is appended to `Historique`.
    virtual bool InitialisationOK(const QString &FichierParametres, QStringList &Historique) = 0;

    // The scan step, the same for every model: analyses one non-empty
    // received text from end to end (the last of a scan's three steps,
    // after the kiosk service's ReceptionTrame and the handler's Traite; see
    // TTraitementBorne). A text the model answers without a
    // lookup is answered so (RepondSansRecherche); otherwise the start of
    // the answer (DebutReponse), the code (CodeProduit) put in the code field
    // of the answer and recorded as its CodeRecherche, the lookup, then for an
    // article found the display fields emptied, the code field set to the
    // code as scanned and the model's fields and frames (AfficheArticle), a
    // failure of which becomes the history line TextesBornes::EchecAffichage
    // (the frames already recorded stay); for none the model's
    // AfficheArticleInconnu; then the end of every answer (FinReponse). A
    // lookup failure (a database error) is not caught: what was recorded
    // before it stays and the end is not recorded.
    void AnalyseTrame(const QString &TrameRecu, IContexteRecherche &Contexte, TProgrammeReponse &Reponse);

    // The code to look up in a received text (the model's part of the scan
    // step; `Contexte` gives the EAN preferences).
    virtual QString CodeProduit(const QString &TrameRecu, const IContexteRecherche &Contexte) const = 0;

    // The whole answer that shows the kiosk's invitation; nothing for a model
    // without one. The controller asks for it on its idle schedule for a
    // model whose entry says InviteAuRepos; the settings dialogs' preview for
    // any.
    virtual void AfficheInvite(TProgrammeReponse &Reponse);

    // The settings keys of the two ports, named when the controller refuses a
    // port read from the settings file; empty for a port fixed by the model.
    virtual QString ClePortEcoute() const { return {}; }
    virtual QString ClePortEmission() const { return {}; }

    std::int32_t PortEcoute = 0;
    std::int32_t PortEmission = 0;

protected:
    // The model's parts of the scan step.
    // A text answered without looking a code up; true when it was.
    virtual bool RepondSansRecherche(const QString &TrameRecu, TProgrammeReponse &Reponse);
    // What every answer to a scan starts with (a clear screen and its pause).
    virtual void DebutReponse(TProgrammeReponse &Reponse);
    // The article found: the label and price fields and the frames.
    virtual void AfficheArticle(const TFicheArticle &Article, TProgrammeReponse &Reponse) = 0;
    // No article for `Code` (the code field holds it): the fields and the
    // frames.
    virtual void AfficheArticleInconnu(const QString &Code, TProgrammeReponse &Reponse) = 0;
    // What closes every answer to a scan (the maker's line).
    virtual void FinReponse(TProgrammeReponse &Reponse);

    // The product code of a kiosk that sends the scanned code as the first
    // TAB-separated word (the character 0 quoting, 255 characters at most):
    // the decimal digits of that word; a 12-digit code gets its EAN check
    // digit as the preferences of `Contexte` allow.
    static QString CodePremierMot(const QString &TrameRecu, const IContexteRecherche &Contexte);
};
