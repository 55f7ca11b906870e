#include "ChampsNommes.h"

#include "CodesExternes.h"
#include "ControlesBancaires.h"
#include "ListeSource.h"
#include "ReferenceRF.h"
#include "ReglesSEPA.h"
#include "Verification.h"

#include <QDate>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace ChampsNommes
{
namespace
{
using ControlesISO::TGenre;

struct TDefinition {
    const char *Cle;
    TChampSource Virement;
    TChampSource Prelevement;
    bool PrelevementSeulement;
};

constexpr std::array<TDefinition, NombreCles> Definitions{{
    {"DATE", {"DATE (date d'exécution demandée)", TGenre::Date}, {"DATE (date d'encaissement demandée)", TGenre::Date}, false},
    {"RF", {"RF (référence structurée du créancier)", TGenre::Identifiant}, {"RF (référence structurée du créancier)", TGenre::Identifiant}, false},
    {"ULTIME", {"ULTIME (nom du créancier final)", TGenre::Nom}, {"ULTIME (nom du débiteur final)", TGenre::Nom}, false},
    {"OBJET", {"OBJET (code de l'objet du paiement)", TGenre::Identifiant}, {"OBJET (code de l'objet du paiement)", TGenre::Identifiant}, false},
    {"CATEGORIE", {"CATEGORIE (code de la catégorie du paiement)", TGenre::Identifiant}, {"CATEGORIE (code de la catégorie du paiement)", TGenre::Identifiant}, false},
    {"ANCIEN_MANDAT", {"", TGenre::Identifiant}, {"ANCIEN_MANDAT (référence du mandat avant modification)", TGenre::Identifiant}, true},
    {"ANCIEN_ICS", {"", TGenre::Identifiant}, {"ANCIEN_ICS (identifiant créancier SEPA avant modification)", TGenre::IdentifiantCreancier}, true},
    {"ANCIEN_IBAN", {"", TGenre::Identifiant}, {"ANCIEN_IBAN (IBAN du débiteur avant modification)", TGenre::IBAN}, true},
    {"ANCIENNE_BANQUE", {"", TGenre::Identifiant}, {"ANCIENNE_BANQUE (changement de banque du débiteur)", TGenre::Identifiant}, true},
}};

constexpr const char *Smnda = "SMNDA";

bool MemeCle(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != b[i])
            return false;
    }
    return true;
}

// The keys with their lengths, known at compile time.
constexpr std::array<std::string_view, NombreCles> NomsCles = [] {
    std::array<std::string_view, NombreCles> noms{};
    for (std::size_t k = 0; k < NombreCles; ++k)
        noms[k] = Definitions[k].Cle;
    return noms;
}();

// No two keys have the same length: a key is found by its length, then
// compared once.
constexpr std::size_t LongueurMax = 16;
constexpr std::array<std::int8_t, LongueurMax> CleParLongueur = [] {
    std::array<std::int8_t, LongueurMax> index{};
    index.fill(-1);
    for (std::size_t k = 0; k < NombreCles; ++k) {
        if (NomsCles[k].size() >= LongueurMax || index[NomsCles[k].size()] != -1)
            throw "deux clés de même longueur";
        index[NomsCles[k].size()] = static_cast<std::int8_t>(k);
    }
    return index;
}();

std::optional<TCle> CleDe(std::string_view nom)
{
    if (nom.size() >= LongueurMax)
        return std::nullopt;
    const int k = CleParLongueur[nom.size()];
    if (k < 0 || !MemeCle(nom, NomsCles[static_cast<std::size_t>(k)]))
        return std::nullopt;
    return static_cast<TCle>(k);
}

// The first "=" of a field, or npos: a loop, the few bytes before it cost
// less than a library call.
std::size_t Egal(std::string_view champ)
{
    for (std::size_t i = 0; i < champ.size(); ++i)
        if (champ[i] == '=')
            return i;
    return std::string_view::npos;
}

// A key as an accountant may mistype it: blanks around it, a blank or a
// hyphen for the underscore (ANCIEN MANDAT), an accented E (Windows-1252 É,
// È, é, è: CATÉGORIE).
std::optional<TCle> CleApprochee(std::string_view nom)
{
    const auto blanc = [](char c) { return c == ' ' || c == '\t'; };
    while (!nom.empty() && blanc(nom.front()))
        nom.remove_prefix(1);
    while (!nom.empty() && blanc(nom.back()))
        nom.remove_suffix(1);
    std::string net;
    for (const char c : nom) {
        const auto u = static_cast<unsigned char>(c);
        net += (u == 0xC9 || u == 0xC8 || u == 0xE9 || u == 0xE8) ? 'E' : (blanc(c) || c == '-') ? '_'
                                                                                                 : c;
    }
    return CleDe(net);
}

// A positional field that is a misplaced named field: its key in capitals as
// documented, so that free text such as "Objet=Facture 12" stays free text.
bool CleEnCapitales(std::string_view nom)
{
    const std::optional<TCle> cle = CleDe(nom);
    return cle && nom == NomsCles[static_cast<std::size_t>(*cle)];
}

QString ClesPermises(bool virement)
{
    QStringList cles;
    for (const TDefinition &d : Definitions)
        if (!virement || !d.PrelevementSeulement)
            cles << QString::fromLatin1(d.Cle);
    return cles.join(QStringLiteral(", "));
}

QString Lieu(qsizetype numero, std::size_t champ)
{
    return QStringLiteral("ligne %1, champ %2").arg(numero).arg(champ + 1);
}

QString Cite(std::string_view valeur)
{
    return QStringLiteral(" : « %1 »").arg(Extrait(valeur));
}
} // namespace

bool TChampsNommes::Amendement() const
{
    return !(*this)[TCle::AncienMandat].empty() || !(*this)[TCle::AncienIcs].empty() || !(*this)[TCle::AncienIban].empty()
        || !(*this)[TCle::AncienneBanque].empty();
}

const char *Cle(TCle cle)
{
    return Definitions[static_cast<std::size_t>(cle)].Cle;
}

const TChampSource &Champ(TCle cle, bool virement)
{
    const TDefinition &d = Definitions[static_cast<std::size_t>(cle)];
    return virement ? d.Virement : d.Prelevement;
}

bool Lit(const std::vector<std::string_view> &champs, const std::vector<std::string_view> &suite, qsizetype numero, const TDescriptionFichier &d, TChampsNommes &nommes, QStringList *problemes)
{
    for (std::string_view &valeur : nommes.Valeurs)
        valeur = {};
    bool bon = true;
    const auto probleme = [&](const QString &texte) {
        bon = false;
        if (problemes)
            *problemes << texte;
    };
    const std::size_t premier = d.Champs.size();
    // A named field put too early: found by its key, so that free text with
    // an "=" in it stays free text. Looked for when the line is checked, not
    // when a line already checked is read again to be written; and only when
    // some field holds an "=", which one search over the fields tells when
    // they lie one after the other in their line, as a cut line's do.
    bool chercher = problemes != nullptr;
    const std::size_t positions = std::min(premier, champs.size());
    if (chercher && positions > 0) {
        const char *fin = champs[0].data() + champs[0].size();
        std::size_t k = 1;
        while (k < positions && champs[k].data() == fin + 1) {
            fin = champs[k].data() + champs[k].size();
            ++k;
        }
        // The fields left empty beyond the end of the line are no text.
        while (k < positions && champs[k].empty())
            ++k;
        if (k == positions && champs[0].data() != nullptr)
            chercher = std::memchr(champs[0].data(), '=', static_cast<std::size_t>(fin - champs[0].data())) != nullptr;
    }
    for (std::size_t k = 0; chercher && k < positions; ++k) {
        // No key is longer than 15 characters.
        const std::string_view tete = champs[k].substr(0, 16);
        std::size_t egal = 0;
        while (egal < tete.size() && tete[egal] != '=')
            ++egal;
        if (egal == tete.size() || !CleEnCapitales(tete.substr(0, egal)))
            continue;
        probleme(Lieu(numero, k) + QStringLiteral(" (%1) : champ nommé avant le champ %2, où commencent les champs nommés ; laisser vides les champs facultatifs "
                                                  "qui le précèdent")
                                       .arg(QString::fromUtf8(d.Champs[k].Libelle))
                                       .arg(premier + 1)
                 + Cite(champs[k]));
    }
    for (std::size_t s = 0; s < suite.size(); ++s) {
        const std::size_t k = premier + s;
        const std::string_view champ = suite[s];
        // Blanks alone, as an empty field: what a spreadsheet leaves after the last value.
        // Most fields start with their key: the search only when the first byte is a blank.
        if (champ.empty() || ((champ[0] == ' ' || champ[0] == '\t' || champ[0] == '\xA0') && champ.find_first_not_of(" \t\xA0") == std::string_view::npos))
            continue;
        const std::size_t egal = Egal(champ);
        const std::optional<TCle> cle = egal == std::string_view::npos ? std::nullopt : CleDe(champ.substr(0, egal));
        if (!cle) {
            const std::string_view nom = egal == std::string_view::npos ? std::string_view() : champ.substr(0, egal);
            std::optional<TCle> proche = nom.empty() ? std::nullopt : CleApprochee(nom);
            if (proche && d.Virement() && Definitions[static_cast<std::size_t>(*proche)].PrelevementSeulement)
                proche.reset(); // no key of a debit to suggest in a transfer
            if (proche)
                probleme(Lieu(numero, k) + QStringLiteral(" : clé « %1 » inconnue ; écrire %2=, sans blanc ni accent").arg(Extrait(nom), QString::fromLatin1(Cle(*proche)))
                         + Cite(champ));
            else if (!nom.empty())
                probleme(Lieu(numero, k) + QStringLiteral(" : clé « %1 » inconnue, clés connues : %2").arg(Extrait(nom), ClesPermises(d.Virement())) + Cite(champ));
            else
                probleme(Lieu(numero, k) + QStringLiteral(" : champ nommé CLÉ=valeur attendu, clés connues : %1").arg(ClesPermises(d.Virement())) + Cite(champ));
            continue;
        }
        const auto index = static_cast<std::size_t>(*cle);
        if (d.Virement() && Definitions[index].PrelevementSeulement) {
            probleme(Lieu(numero, k) + QStringLiteral(" : %1 ne vaut que pour un prélèvement").arg(QString::fromLatin1(Cle(*cle))) + Cite(champ));
            continue;
        }
        const std::string_view valeur = champ.substr(egal + 1);
        if (valeur.empty()) {
            probleme(Lieu(numero, k) + QStringLiteral(" : %1 sans valeur").arg(QString::fromLatin1(Cle(*cle))));
            continue;
        }
        if (!nommes.Valeurs[index].empty()) {
            probleme(Lieu(numero, k) + QStringLiteral(" : %1 répété sur la ligne").arg(QString::fromLatin1(Cle(*cle))) + Cite(champ));
            continue;
        }
        nommes.Valeurs[index] = valeur;
    }
    return bon;
}

std::string_view ValeurDeLaLigne(const std::vector<std::string_view> &champs, const TDescriptionFichier &d, TCle cle)
{
    for (std::size_t k = d.Champs.size(); k < champs.size(); ++k) {
        const std::size_t egal = champs[k].find('=');
        if (egal != std::string_view::npos && CleDe(champs[k].substr(0, egal)) == cle)
            return champs[k].substr(egal + 1);
    }
    return {};
}

void Controle(qsizetype numero, const TDescriptionFichier &d, const std::vector<std::string_view> &champs, const TChampsNommes &n, TSequence sequence,
              TContexte &contexte, TVerification &verification, TRapport &rapport)
{
    const auto lieu = [&](TCle cle) { return Position(numero, Champ(cle, d.Virement())); };
    // A reference or a code has a form of its own, stricter than the SEPA set:
    // checked first, so that a character outside it is not told as one that
    // -L would replace (the reference or code would still be wrong).
    const auto propre = [&](TCle cle) -> std::optional<QString> {
        const std::string_view valeur = n[cle];
        if (cle == TCle::RF)
            return ReferenceRF::Probleme(valeur);
        const bool objet = cle == TCle::Objet;
        const auto connu = [objet](std::string_view code) { return objet ? CodesExternes::EstObjet(code) : CodesExternes::EstCategorie(code); };
        if ((!objet && cle != TCle::Categorie) || connu(valeur))
            return std::nullopt;
        QString texte = QStringLiteral("code inconnu de la %1 %2 (quatre lettres majuscules ou chiffres, « SALA », « SUPP »...)")
                            .arg(QString::fromLatin1(CodesExternes::Source()), objet ? QStringLiteral("ExternalPurpose1Code") : QStringLiteral("ExternalCategoryPurpose1Code"));
        // "educ", " EDUC": the code to write; a code of the other list: the key to write it with.
        std::string code;
        for (char c : valeur)
            if (c != ' ' && c != '\t')
                code.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        if (code != valeur && connu(code))
            texte += QStringLiteral(" ; écrire %1, en majuscules et sans blanc").arg(QString::fromLatin1(code));
        else if (objet ? CodesExternes::EstCategorie(valeur) : CodesExternes::EstObjet(valeur))
            texte += QStringLiteral(" ; %1 est un code %2 : %3=%1").arg(QString::fromLatin1(valeur), objet ? QStringLiteral("de catégorie") : QStringLiteral("d'objet"), objet ? QStringLiteral("CATEGORIE") : QStringLiteral("OBJET"));
        return texte;
    };
    std::array<bool, NombreCles> bons{};
    for (std::size_t k = 0; k < NombreCles; ++k) {
        const auto cle = static_cast<TCle>(k);
        if (n.Valeurs[k].empty())
            continue;
        if (const std::optional<QString> probleme = propre(cle))
            rapport.Erreur([&] { return lieu(cle) + QStringLiteral(" : ") + *probleme + Cite(n.Valeurs[k]); });
        else
            bons[k] = verification.ValeurNommee(numero, Champ(cle, d.Virement()), n.Valeurs[k]);
    }
    const auto bon = [&](TCle cle) { return bons[static_cast<std::size_t>(cle)]; };

    if (bon(TCle::Date)) {
        const std::string_view date = n[TCle::Date];
        // Most lines repeat the previous line's date.
        if (date != contexte.DerniereDate) {
            contexte.DerniereDate.assign(date);
            contexte.DernierJour = ReglesSEPA::Jour(date);
            contexte.DernierJourOuvre = contexte.DernierJour && ReglesSEPA::JourOuvreTARGET(*contexte.DernierJour);
        }
        const std::optional<long> jour = contexte.DernierJour;
        // Compared with today as line 6 is: a collection already past is
        // refused, an execution past or a date more than a year ahead told.
        if (jour && contexte.Aujourdhui && *jour < *contexte.Aujourdhui) {
            const auto texteAujourdhui = [&] { return QDate(1970, 1, 1).addDays(*contexte.Aujourdhui).toString(Qt::ISODate); };
            if (d.Virement())
                rapport.Avertissement([&] { return lieu(TCle::Date) + QStringLiteral(" : date d'exécution déjà passée (nous sommes le %1) : la banque exécute au plus tôt, ou refuse").arg(texteAujourdhui())
                                                + Cite(date); });
            else
                rapport.Erreur([&] { return lieu(TCle::Date) + QStringLiteral(" : date d'encaissement déjà passée (nous sommes le %1) : les banques refusent l'encaissement").arg(texteAujourdhui())
                                         + Cite(date); });
        } else if (jour && contexte.Aujourdhui && *jour > *contexte.Aujourdhui + 365) {
            rapport.Avertissement([&] { return lieu(TCle::Date)
                                            + QStringLiteral(" : date à plus d'un an (nous sommes le %1), que des banques refusent").arg(QDate(1970, 1, 1).addDays(*contexte.Aujourdhui).toString(Qt::ISODate))
                                            + Cite(date); });
        }
        if (jour && d.Virement() && contexte.JourCreation && *jour < *contexte.JourCreation)
            rapport.Avertissement([&] { return lieu(TCle::Date) + QStringLiteral(" : date d'exécution antérieure à la création du fichier") + Cite(date); });
        const bool anterieure = jour && !d.Virement() && contexte.JourCreation && *jour < *contexte.JourCreation;
        if (anterieure)
            rapport.RegleBancaire([&] { return lieu(TCle::Date) + QStringLiteral(" : date d'encaissement antérieure à la création du fichier") + Cite(date); }, contexte.Forcer);
        else if (jour && !contexte.DernierJourOuvre)
            rapport.Avertissement([&] { return lieu(TCle::Date) + QStringLiteral(" : jour où TARGET ne règle pas (samedi, dimanche, jour férié TARGET) : la banque le reporte") + Cite(date); });
        if (jour && !d.Virement() && !anterieure && contexte.PremierJourOuvre && *jour < *contexte.PremierJourOuvre)
            // As header line 6: a collection on the day of the file.
            rapport.Avertissement([&] { return lieu(TCle::Date)
                                            + QStringLiteral(" : moins d'un jour ouvré TARGET après la création du fichier (%1) : des banques reportent ou refusent l'encaissement")
                                                  .arg(QDate(1970, 1, 1).addDays(*contexte.JourCreation).toString(Qt::ISODate))
                                            + Cite(date); });
        const std::optional<long> signature = d.Virement() ? std::nullopt : ReglesSEPA::Jour(champs[d.DateMandat]);
        if (jour && signature && *signature > *jour)
            rapport.RegleBancaire([&] { return lieu(TCle::Date) + QStringLiteral(" : encaissement demandé avant la signature du mandat (%1)").arg(Texte(champs[d.DateMandat])) + Cite(date); },
                                  contexte.Forcer);
    }
    if (bon(TCle::RF)) {
        if (!champs[d.Remise].empty())
            rapport.Erreur([&] { return lieu(TCle::RF) + QStringLiteral(" : avec une référence structurée, l'information de remise (champ %1) reste vide : "
                                                                        "les banques n'en prennent qu'une")
                                                             .arg(d.Remise + 1); });
    }
    if (d.Virement())
        return;
    // An amendment changes what the bank reads: the values as written, with -L applied.
    std::string ancienEcrit;
    std::string actuelEcrit;
    // A mandate id is not case-sensitive for the banks: "mandat-1" is MANDAT-1.
    const auto egaux = [&](TCle cle, std::string_view actuel) {
        const TGenre genre = Champ(cle, false).Genre;
        const std::string_view a = ValeurEcrite(n[cle], genre, contexte.Translitteration, ancienEcrit);
        const std::string_view b = ValeurEcrite(actuel, genre, contexte.Translitteration, actuelEcrit);
        if (cle != TCle::AncienMandat)
            return a == b;
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            const auto majuscule = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
            return majuscule(x) == majuscule(y);
        });
    };
    if (bon(TCle::AncienMandat) && egaux(TCle::AncienMandat, champs[d.Mandat()]))
        rapport.Erreur([&] { return lieu(TCle::AncienMandat) + QStringLiteral(" : égale à la référence du mandat (champ %1) : une référence inchangée n'est pas une modification").arg(d.DateMandat + 2)
                                 + Cite(n[TCle::AncienMandat]); });
    if (bon(TCle::AncienMandat))
        if (const std::optional<QString> mandat = ControlesBancaires::ProblemeMandat(n[TCle::AncienMandat]))
            rapport.RegleBancaire([&] { return lieu(TCle::AncienMandat) + QStringLiteral(" : ") + *mandat + Cite(n[TCle::AncienMandat]); }, contexte.Forcer);
    if (bon(TCle::AncienIcs) && egaux(TCle::AncienIcs, contexte.IdentifiantCreancier))
        rapport.Erreur([&] { return lieu(TCle::AncienIcs) + QStringLiteral(" : égal à l'identifiant créancier SEPA de la ligne 10 : un identifiant inchangé n'est pas une modification")
                                 + Cite(n[TCle::AncienIcs]); });
    if (bon(TCle::AncienIban) && egaux(TCle::AncienIban, champs[TDescriptionFichier::Iban]))
        rapport.Erreur([&] { return lieu(TCle::AncienIban) + QStringLiteral(" : égal à l'IBAN du débiteur (champ %1) : un IBAN inchangé n'est pas une modification").arg(TDescriptionFichier::Iban + 1)
                                 + Cite(n[TCle::AncienIban]); });
    if (!n[TCle::AncienneBanque].empty() && bon(TCle::AncienneBanque)) {
        if (n[TCle::AncienneBanque] != Smnda)
            rapport.Erreur([&] { return lieu(TCle::AncienneBanque) + QStringLiteral(" : seule valeur admise SMNDA (même mandat, nouvelle banque du débiteur)") + Cite(n[TCle::AncienneBanque]); });
        else if (sequence != TSequence::FRST)
            rapport.Avertissement([&] { return lieu(TCle::AncienneBanque)
                                            + QStringLiteral(" : après un changement de banque du débiteur, des banques attendent le type de séquence FRST (premier de la série)"); });
        if (!n[TCle::AncienIban].empty() && contexte.Version == 2009)
            rapport.Erreur([&] { return lieu(TCle::AncienneBanque)
                                     + QStringLiteral(" : la version 2009 (pain.008.001.02) écrit SMNDA à la place de l'ancien IBAN et ne peut dire les deux : "
                                                      "ANCIEN_IBAN ou ANCIENNE_BANQUE, ou la version 2019 (-V2019)"); });
    }
}
} // namespace ChampsNommes
