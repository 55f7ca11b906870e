#pragma once

#include "BlocsPaiement.h"
#include "Doublons.h"
#include "FormatSource.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the checks of a source file found: one line per error or warning,
// written as they come (those of a source line once the whole line has been
// read, so that a line that fails the conversion gives its failure alone), at
// most `Maximum` of each kind, then how many more there were.
class TRapport
{
public:
    using TSortie = std::function<void(const QString &ligne)>;
    explicit TRapport(TSortie sortie, std::size_t maximum = 100);

    // `texte`: "ligne 12, champ 4 (nom du créancier) : 83 caractères, ..."
    void Erreur(const QString &texte);
    void Avertissement(const QString &texte);
    // A bank's rule broken: an error, or with -F a warning.
    void RegleBancaire(const QString &texte, bool forcer);
    // The same three, the text built by `texte()` only when it is written or
    // kept (a rule broken by a million lines counts the rest).
    template <std::invocable TTexte>
    void Erreur(const TTexte &texte)
    {
        if (ErreurEcrite())
            Erreur(QString(texte()));
        else
            CompteErreur();
    }
    template <std::invocable TTexte>
    void Avertissement(const TTexte &texte)
    {
        if (AvertissementEcrit())
            Avertissement(QString(texte()));
        else
            CompteAvertissement();
    }
    template <std::invocable TTexte>
    void RegleBancaire(const TTexte &texte, bool forcer)
    {
        if (forcer ? AvertissementEcrit() : ErreurEcrite())
            RegleBancaire(QString(texte()), forcer);
        else if (forcer)
            CompteAvertissement();
        else
            CompteErreur();
    }

    // Whether a line of that kind would still be written (or kept for the
    // window): beyond, only the count matters, and the text need not be built.
    bool ErreurEcrite() const { return ErreursEcrites < Maximum || Premieres.size() < 3; }
    bool AvertissementEcrit() const { return AvertissementsEcrits < Maximum; }
    // How many more warnings would be written.
    std::size_t AvertissementsRestants() const { return AvertissementsEcrits < Maximum ? Maximum - AvertissementsEcrits : 0; }
    // Counted without its text, where the text would not be written.
    void CompteErreur() { ++NombreErreurs; }
    void CompteAvertissement(std::size_t nombre = 1) { NombreAvertissements += nombre; }

    // Writes what the current source line gave.
    void FinDeLigne();
    // Drops it: the line failed the conversion.
    void Abandonne();
    // "… et 12 autre(s) erreur(s)" for what went beyond the maximum.
    void Bilan();

    std::size_t Erreurs() const { return NombreErreurs; }
    std::size_t Avertissements() const { return NombreAvertissements; }
    // The first error lines, for a window.
    const QStringList &PremieresErreurs() const { return Premieres; }

private:
    TSortie Sortie;
    std::size_t Maximum;
    std::size_t NombreErreurs = 0;
    std::size_t NombreAvertissements = 0;
    std::size_t ErreursEcrites = 0;
    std::size_t AvertissementsEcrits = 0;
    QStringList EnAttente;
    QStringList Premieres;
};

// What the command line adds to the checks.
struct TOptionsControle {
    int Version = 2009;
    bool Translitteration = false; // -L
    bool Forcer = false;           // -F: a bank's rule broken is a warning
    // -A: the company's own address (country, postcode, town, address line).
    std::array<QByteArray, 4> Adresse;
};

// The checks of one source file, value by value and between values, as its
// lines are read: every value the schema of the message's version refuses is
// an error; every value a bank refuses an error too, or a warning with -F;
// what some banks dislike a warning. A control character that XML cannot
// carry fails the conversion at once (EErreurSource).
class TVerification
{
public:
    TVerification(const TDescriptionFichier &description, const TOptionsControle &options, TRapport &rapport);

    // Header value `index` (line index + 2). Returns the value to write, in
    // `stockage` when -L changed it.
    std::string_view Entete(std::size_t index, std::string_view valeur, std::string &stockage);
    // The checks between header values (dates, the BIC's country) and of the
    // -A address, once the header is read. `dateInutile`: every transaction
    // line has its own DATE=, so that line 6 serves none (only told when past).
    void FinEntete(bool dateInutile = false);
    // The fields of transaction line `numero` as ChampsTransaction gives
    // them, and its sequence type as read from them (RCUR for a transfer,
    // nothing for a type that is unknown, which is an error). Returns the
    // sequence type, RCUR for an unknown one.
    // `bloc`: where the line goes, for its repeated keys (an end-to-end id in
    // its block, a mandate on its date). `dateDeLaLigne`: the line names its
    // own date (DATE=), checked against its mandate there; line 6's is not
    // its date.
    TSequence Transaction(qsizetype numero, const std::vector<std::string_view> &champs, std::optional<TSequence> sequence, const TBlocDeLigne &bloc, bool dateDeLaLigne = false);
    // A named field's value (ChampsNommes.h), checked as a value of its
    // kind at "ligne 12, ULTIME (...)". Returns whether it is free of errors.
    bool ValeurNommee(qsizetype numero, const TChampSource &champ, std::string_view valeur);
    // What concerns the whole file: no transaction, text outside the SEPA
    // Latin set, keys that repeat. `relecture`, when some key may repeat,
    // reads the transaction lines again: each line's number, its fields as
    // ChampsTransaction gives them, its sequence type and its block as
    // `Transaction` had them, in the order of the lines.
    using TLigne = std::function<void(qsizetype numero, const std::vector<std::string_view> &champs, std::optional<TSequence> sequence, const TBlocDeLigne &bloc)>;
    void Bilan(qsizetype transactions, const std::function<void(const TLigne &ligne)> &relecture);
    // The size of the source file in bytes, before its first transaction:
    // what the search for repeated keys may use grows with it, up to a bound.
    void TailleSource(std::uint64_t octets);
    // The payment blocks of the file: not too many, their identifications
    // (line 5, `lot`, and what tells them apart: their date, their sequence
    // type when there are `types` of them, their category) at most 35
    // characters; the control sum `somme` of at most 18 digits.
    void Blocs(const TPlanBlocs &plan, std::string_view lot, std::size_t types, const QByteArray &somme);

private:
    const TDescriptionFichier &Description;
    const TOptionsControle &Options;
    TRapport &Rapport;
    std::string Stockage;

    std::vector<std::string> ValeursEntete;
    std::optional<long> JourCreation;
    std::optional<long> JourDemande;
    bool EmetteurHorsEEE = false; // the company's IBAN is of a SEPA country outside the EEA
    bool AdresseEmetteurSignalee = false;
    bool BicEmetteurSignale = false;

    // End-to-end identifiers (by block) and mandates (by date), by a 64-bit
    // hash of their value, in bounded memory (Doublons.h).
    std::unique_ptr<TDoublons> Doublons;
    std::string DateEntete; // line 6 as written: the date of the lines without DATE=
    // The keys of a transaction line, to `cle`.
    template <typename TCle>
    void Cles(const std::vector<std::string_view> &champs, TSequence sequence, const TBlocDeLigne &bloc, const TCle &cle) const;

    std::size_t HorsJeu = 0;
    QString PremierHorsJeu;

    // Checks one value; returns whether it is free of errors. `lieu()` builds
    // the place's text only when a problem is found.
    template <typename TLieu>
    bool Valeur(std::string_view valeur, std::string_view ecrite, const TChampSource &champ, const TLieu &lieu);
    std::string_view Ecrite(std::string_view valeur, const TChampSource &champ, qsizetype ligne, std::string &stockage);
    // A BIC and an IBAN, both of a shape the banks accept.
    template <typename TLieu>
    void PaysDuBic(std::string_view bic, std::string_view iban, const TLieu &lieu);
};
