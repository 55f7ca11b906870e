#pragma once

// The message boxes answered by the test: installed for the object's life,
// they record every text and answer each question from `Reponses`, then with
// `ReponseParDefaut` once they run out.

#include "Messages.h"

#include <QStringList>

#include <deque>

class TBoitesFactices final : public IBoitesMessage
{
public:
    explicit TBoitesFactices(bool LReponseParDefaut = true)
        : ReponseParDefaut(LReponseParDefaut)
    {
        Boites::Installe(this);
    }
    ~TBoitesFactices() override { Boites::Installe(nullptr); }
    TBoitesFactices(const TBoitesFactices &) = delete;
    TBoitesFactices &operator=(const TBoitesFactices &) = delete;

    void Avertissement(const QString &Texte) override { Avertissements << Texte; }
    void Information(const QString &Texte) override { Informations << Texte; }
    bool Question(const QString &Texte) override
    {
        Questions << Texte;
        if (Reponses.empty())
            return ReponseParDefaut;
        const bool reponse = Reponses.front();
        Reponses.pop_front();
        return reponse;
    }

    // Every text shown, whatever its kind, in the order of each kind.
    QStringList Tous() const { return Avertissements + Informations + Questions; }

    QStringList Avertissements;
    QStringList Informations;
    QStringList Questions;
    std::deque<bool> Reponses;
    bool ReponseParDefaut;
};
