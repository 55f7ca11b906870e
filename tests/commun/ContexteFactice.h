#pragma once

// A fake lookup for driver tests: a small article table in memory. What a
// driver answers through it is copied into a journal of the frames and
// pauses, in order, a list of history lines, and the four display fields as
// the window shows them after the answers so far.

#include "Borne.h"
#include "Erreur.h"
#include "ContexteRecherche.h"
#include "ProgrammeReponse.h"
#include "Recherche.h"
#include "UDataModule.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <ostream>
#include <vector>

class TContexteFactice : public IContexteRecherche
{
public:
    struct Evenement {
        enum Genre {
            Trame,
            Pause,
        } Type;
        QString Texte;     // the frame, for a Trame
        int Millisecondes; // for a Pause
        bool operator==(const Evenement &) const = default;
    };

    static Evenement T(const QString &Texte) { return {Evenement::Trame, Texte, 0}; }
    static Evenement P(int Millisecondes) { return {Evenement::Pause, QString(), Millisecondes}; }

    // Articles by the exact code looked up (the code after barcode rewriting).
    std::map<QString, TFicheArticle> Articles;
    TPreferences Preferences;
    // When set, RechercheArticle throws this text like a database error.
    QString ErreurBase;

    std::vector<Evenement> Journal;
    QStringList Historique;
    QStringList CodesRecherches;
    // The code the last answer said it looked up.
    std::optional<QString> CodeRecherche;

    // The window's display fields, as the answers so far left them.
    QString ECodeProduit;
    QString ELibelleProduit;
    QString EPrixProduit;
    QString EPrixPromo;

    std::optional<TFicheArticle> RechercheArticle(const QString &Code) override
    {
        CodesRecherches << Code;
        if (!ErreurBase.isEmpty())
            throw EErreur(ErreurBase);
        const auto trouve = Articles.find(Code);
        if (trouve == Articles.end())
            return std::nullopt;
        return trouve->second;
    }

    void EanCalculeDernierDigit(QString &Code) const override { ::EanCalculeDernierDigit(Code, Preferences); }

    // The driver initialised on `Fichier`, its history lines kept.
    bool Initialise(TBorne &Borne, const QString &Fichier) { return Borne.InitialisationOK(Fichier, Historique); }

    // Runs `Action` on an answer of its own and copies what it recorded, also
    // when it throws.
    void Enregistre(const std::function<void(TProgrammeReponse &)> &Action)
    {
        TProgrammeReponse reponse;
        try {
            Action(reponse);
        } catch (...) {
            Recopie(reponse);
            throw;
        }
        Recopie(reponse);
    }

    // The driver's answer to a received text, and to the idle schedule.
    void Analyse(TBorne &Borne, const QString &Trame)
    {
        Enregistre([&](TProgrammeReponse &Reponse) { Borne.AnalyseTrame(Trame, *this, Reponse); });
    }
    void Invite(TBorne &Borne)
    {
        Enregistre([&](TProgrammeReponse &Reponse) { Borne.AfficheInvite(Reponse); });
    }

    // The frames alone, without the pauses.
    QStringList Trames() const
    {
        QStringList trames;
        for (const Evenement &e : Journal)
            if (e.Type == Evenement::Trame)
                trames << e.Texte;
        return trames;
    }

private:
    void Recopie(const TProgrammeReponse &Reponse)
    {
        for (const TProgrammeReponse::TEtape &etape : Reponse.Etapes()) {
            if (etape.Genre == TProgrammeReponse::TEtape::Trame)
                Journal.push_back(T(etape.Texte));
            else if (etape.Genre == TProgrammeReponse::TEtape::Pause)
                Journal.push_back(P(etape.Millisecondes));
            else
                Historique << etape.Texte;
        }
        CodeRecherche = Reponse.CodeRecherche;
        // As the window shows them: a field the answer left alone stays.
        TChampsAffiches champs{ECodeProduit, ELibelleProduit, EPrixProduit, EPrixPromo};
        champs.Applique(Reponse.Champs);
        ECodeProduit = champs.CodeProduit;
        ELibelleProduit = champs.LibelleProduit;
        EPrixProduit = champs.PrixProduit;
        EPrixPromo = champs.PrixPromo;
    }
};

// A driver initialised without keeping its history lines.
inline bool Initialise(TBorne &Borne, const QString &Fichier)
{
    QStringList lignes;
    return Borne.InitialisationOK(Fichier, lignes);
}

// Journal events in failure messages: "trame "..."" or "pause N ms".
inline void PrintTo(const TContexteFactice::Evenement &Evenement, std::ostream *Flux)
{
    if (Evenement.Type == TContexteFactice::Evenement::Trame)
        *Flux << "trame \"" << Evenement.Texte.toStdString() << '"';
    else
        *Flux << "pause " << Evenement.Millisecondes << " ms";
}
