#pragma once

// A fake main window for driver tests: a small article table in memory, and a
// journal of the frames sent and the pauses taken, in order, instead of a
// network and of sleeping.

#include "Erreur.h"
#include "FicheBorne.h"
#include "Recherche.h"
#include "UDataModule.h"

#include <QString>

#include <map>
#include <ostream>
#include <vector>

class TFicheFactice : public IFicheBorne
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

    bool RechercheArticle(const QString &Code) override
    {
        CodesRecherches << Code;
        if (!ErreurBase.isEmpty())
            throw EErreur(ErreurBase);
        Article_Code_Barre_Initial = Code;
        Article_Code_Barre_Normalise = Code;
        const auto trouve = Articles.find(Code);
        if (trouve == Articles.end())
            return false;
        Article_Libelle = trouve->second.Libelle;
        Article_PVTTC = trouve->second.PVTTC;
        Article_Promo_Du = trouve->second.PromoDu;
        Article_Promo_Au = trouve->second.PromoAu;
        Article_Promo_TTC = trouve->second.PromoTTC;
        return true;
    }

    void EnvoyerTrame(const QString &Chaine) override { Journal.push_back(T(Chaine)); }
    void AlimenteHistorique(const QString &Chaine) override { Historique << Chaine; }
    void EffaceChampsVisu() override
    {
        ECodeProduit.clear();
        ELibelleProduit.clear();
        EPrixProduit.clear();
        EPrixPromo.clear();
    }
    void EanCalculeDernierDigit(QString &Code) const override { ::EanCalculeDernierDigit(Code, Preferences); }
    void Pause(int Millisecondes) override { Journal.push_back(P(Millisecondes)); }

    // The frames alone, without the pauses.
    QStringList Trames() const
    {
        QStringList trames;
        for (const Evenement &e : Journal)
            if (e.Type == Evenement::Trame)
                trames << e.Texte;
        return trames;
    }
};

// Journal events in failure messages: "trame "..."" or "pause N ms".
inline void PrintTo(const TFicheFactice::Evenement &Evenement, std::ostream *Flux)
{
    if (Evenement.Type == TFicheFactice::Evenement::Trame)
        *Flux << "trame \"" << Evenement.Texte.toStdString() << '"';
    else
        *Flux << "pause " << Evenement.Millisecondes << " ms";
}
