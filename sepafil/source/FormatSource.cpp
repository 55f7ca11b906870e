#include "FormatSource.h"

#include "CodePage.h"
#include "JeuSEPA.h"
#include "ListeSource.h"
#include "Octets.h"

#include <QStringList>

#include <algorithm>

namespace
{
using ControlesISO::TGenre;

TDescriptionFichier Virement()
{
    TDescriptionFichier d{
        1,
        QStringLiteral("Une exception est survenue dans la fonction [TFFichePrincipale.Virement] ->  "),
        {{"identifiant du message", TGenre::Identifiant},
         {"date et heure de création", TGenre::DateHeure},
         {"nom de l'émetteur", TGenre::Nom},
         {"identifiant du lot", TGenre::Identifiant},
         {"date d'exécution demandée", TGenre::Date},
         {"nom du débiteur", TGenre::Nom},
         {"IBAN du débiteur", TGenre::IBAN},
         {"BIC de la banque du débiteur", TGenre::BIC}},
        {{"référence de bout en bout", TGenre::Identifiant},
         {"montant", TGenre::Montant},
         {"BIC de la banque du créancier", TGenre::BIC},
         {"nom du créancier", TGenre::Nom},
         {"IBAN du créancier", TGenre::IBAN},
         {"information de remise", TGenre::Texte140},
         {"pays du créancier", TGenre::Pays},
         {"code postal du créancier", TGenre::Texte16},
         {"ville du créancier", TGenre::Texte35},
         {"adresse du créancier", TGenre::Texte70}},
        5,
        Absent,
        5,
        Absent,
        6,
    };
    return d;
}

TDescriptionFichier Prelevement()
{
    TDescriptionFichier d{
        0,
        QStringLiteral("Une Exception est survenue dans la fonction [TFFichePrincipale.Prelevement] -> "),
        {{"identifiant du message", TGenre::Identifiant},
         {"date et heure de création", TGenre::DateHeure},
         {"nom de l'émetteur", TGenre::Nom},
         {"identifiant du lot", TGenre::Identifiant},
         {"date d'encaissement demandée", TGenre::Date},
         {"nom du créancier", TGenre::Nom},
         {"IBAN du créancier", TGenre::IBAN},
         {"BIC de la banque du créancier", TGenre::BIC},
         {"identifiant créancier SEPA", TGenre::IdentifiantCreancier}},
        {{"référence de bout en bout", TGenre::Identifiant},
         {"montant", TGenre::Montant},
         {"BIC de la banque du débiteur", TGenre::BIC},
         {"nom du débiteur", TGenre::Nom},
         {"IBAN du débiteur", TGenre::IBAN},
         {"date de signature du mandat", TGenre::Date},
         {"référence unique du mandat", TGenre::Identifiant},
         {"information de remise", TGenre::Texte140},
         {"type de séquence", TGenre::Identifiant},
         {"pays du débiteur", TGenre::Pays},
         {"code postal du débiteur", TGenre::Texte16},
         {"ville du débiteur", TGenre::Texte35},
         {"adresse du débiteur", TGenre::Texte70}},
        7,
        5,
        7,
        8,
        9,
    };
    return d;
}
} // namespace

QString Position(qsizetype ligne, const TChampSource &champ)
{
    return QStringLiteral("ligne %1, %2").arg(ligne).arg(QString::fromUtf8(champ.Libelle));
}

QString Texte(std::string_view octets8)
{
    return CodePage::Decode(QByteArrayView(octets8.data(), static_cast<qsizetype>(octets8.size())));
}

QString Extrait(std::string_view octets8)
{
    constexpr std::size_t Maximum = 80;
    if (octets8.size() <= Maximum)
        return Texte(octets8);
    return Texte(octets8.substr(0, Maximum)) + QStringLiteral("… (%1 caractères)").arg(octets8.size());
}

const char *CodeSequence(TSequence sequence)
{
    static constexpr const char *Codes[NombreSequences] = {"FRST", "RCUR", "FNAL", "OOFF"};
    return Codes[static_cast<std::size_t>(sequence)];
}

std::optional<TSequence> Sequence(std::string_view valeur)
{
    if (valeur.empty())
        return TSequence::RCUR;
    for (std::size_t k = 0; k < NombreSequences; ++k)
        if (valeur == CodeSequence(static_cast<TSequence>(k)))
            return static_cast<TSequence>(k);
    return std::nullopt;
}

const TDescriptionFichier &DescriptionVirement()
{
    static const TDescriptionFichier d = Virement();
    return d;
}

const TDescriptionFichier &DescriptionPrelevement()
{
    static const TDescriptionFichier d = Prelevement();
    return d;
}

bool EstVirement(std::string_view premiere)
{
    while (!premiere.empty() && static_cast<unsigned char>(premiere.front()) <= ' ')
        premiere.remove_prefix(1);
    while (!premiere.empty() && static_cast<unsigned char>(premiere.back()) <= ' ')
        premiere.remove_suffix(1);
    if (premiere.size() != 3)
        return false;
    const auto majuscule = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    return majuscule(premiere[0]) == 'V' && majuscule(premiere[1]) == 'I' && majuscule(premiere[2]) == 'R';
}

bool LigneVide(std::string_view ligne)
{
    for (char c : ligne)
        if (c != ' ' && c != '\t' && c != '\x1A' && c != '\xA0' && c != '\f' && c != '\v')
            return false;
    return true;
}

void ChampsTransaction(std::string_view ligne, qsizetype numero, const TDescriptionFichier &d, std::vector<std::string_view> &champs,
                       std::vector<std::string_view> *suite)
{
    DecoupeChamps(ligne, champs);
    if (champs.size() < d.Requis) {
        QStringList noms;
        for (std::size_t k = 0; k < d.Requis; ++k)
            noms << QString::fromUtf8(d.Champs[k].Libelle);
        throw EErreurSource(Position(numero, d.Champs[champs.size()]),
                            QStringLiteral("champ absent : la ligne a %1 champ(s) séparé(s) par « | », une transaction en a au moins %2 (%3) ; "
                                           "complétez la ligne, ou retirez-la si ce n'est pas une transaction")
                                .arg(champs.size())
                                .arg(d.Requis)
                                .arg(noms.join(QStringLiteral(" | "))));
    }
    if (suite) {
        suite->clear();
        if (champs.size() > d.Champs.size())
            suite->assign(champs.begin() + static_cast<std::ptrdiff_t>(d.Champs.size()), champs.end());
    }
    champs.resize(d.Champs.size());
}

const std::array<TChampSource, 4> &ChampsAdresse()
{
    static const std::array<TChampSource, 4> champs{{{"pays", TGenre::Pays},
                                                     {"code postal", TGenre::Texte16},
                                                     {"ville", TGenre::Texte35},
                                                     {"adresse", TGenre::Texte70}}};
    return champs;
}

std::string_view ValeurEcrite(std::string_view valeur, ControlesISO::TGenre genre, bool translitteration, std::string &stockage)
{
    if (genre == ControlesISO::TGenre::IBAN) {
        // As printed on a statement: "fr76 3000 6000 ...".
        if (!Octets::BlancOuMinuscule(valeur))
            return valeur;
        stockage.clear();
        for (char c : valeur)
            if (c != ' ')
                stockage += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        return stockage;
    }
    if (genre == ControlesISO::TGenre::Montant) {
        // " 10.00" as "10.00": the blanks around it are no part of it (a
        // no-break space is no blank for the schema: refused as it stands).
        const auto blanc = [](char c) { return c == ' ' || c == '\t'; };
        while (!valeur.empty() && blanc(valeur.front()))
            valeur.remove_prefix(1);
        while (!valeur.empty() && blanc(valeur.back()))
            valeur.remove_suffix(1);
        // "10.000" as "10.00": no zero beyond the second decimal.
        std::size_t point = 0; // a loop, not a library search: an amount is a few bytes
        while (point < valeur.size() && valeur[point] != '.')
            ++point;
        if (point == valeur.size())
            point = std::string_view::npos;
        std::size_t fin = valeur.size();
        if (point != std::string_view::npos)
            while (fin > point + 3 && valeur[fin - 1] == '0')
                --fin;
        std::string_view montant = valeur.substr(0, fin);
        // "+1.00", "007.50", ".5" and "1." in the plain form the banks read:
        // "1.00", "7.50", "0.5", "1".
        // No number: as typed, for the checks to quote and read.
        // A zero with "-" ("-0", "-.0") as the zero it is, which the checks
        // then refuse as any zero.
        const bool zeroNegatif = montant.size() > 1 && montant.front() == '-' && montant.find_first_not_of("0.", 1) == std::string_view::npos
            && montant.find_first_of('0', 1) != std::string_view::npos;
        if (montant.empty()
            || std::any_of(montant.begin() + (zeroNegatif ? 1 : 0), montant.end(), [](char c) { return (c < '0' || c > '9') && c != '.' && c != '+'; }))
            return valeur;
        std::string_view entiere = montant.substr(0, std::min(point, montant.size()));
        std::string_view decimales = point == std::string_view::npos ? std::string_view() : montant.substr(point + 1);
        const bool signe = !entiere.empty() && (entiere.front() == '+' || zeroNegatif);
        if (signe)
            entiere.remove_prefix(1);
        std::size_t zeros = 0;
        while (zeros + 1 < entiere.size() && entiere[zeros] == '0')
            ++zeros;
        if (!signe && zeros == 0 && !entiere.empty() && (point == std::string_view::npos || !decimales.empty()))
            return montant;
        entiere.remove_prefix(zeros);
        stockage.assign(entiere.empty() ? std::string_view("0") : entiere);
        if (!decimales.empty())
            stockage.append(".").append(decimales);
        return stockage;
    }
    if (!translitteration || !ControlesISO::EstTexte(genre) || JeuSEPA::PremierHorsJeu(valeur) == std::string_view::npos)
        return valeur;
    stockage.clear();
    JeuSEPA::Translitere(valeur, stockage);
    return stockage;
}
