#include "ControlesBancaires.h"

#include "FormatSource.h"
#include "JeuSEPA.h"
#include "ReglesSEPA.h"

#include <algorithm>
#include <string>

namespace
{
using ControlesISO::TGenre;

bool Blanc(char c)
{
    return c == ' ' || c == '\t' || c == '\xA0';
}

// Loops rather than library searches: a field is a few bytes.
bool Contient(std::string_view v, char c)
{
    for (const char x : v)
        if (x == c)
            return true;
    return false;
}

bool DoubleBarre(std::string_view v)
{
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] == '/' && v[i - 1] == '/')
            return true;
    return false;
}

std::size_t Point(std::string_view v)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] == '.')
            return i;
    return std::string_view::npos;
}

bool QueDesBlancs(std::string_view v)
{
    for (char c : v)
        if (!Blanc(c))
            return false;
    return true;
}

std::optional<QString> ProblemeIban(std::string_view iban)
{
    const std::string_view pays = iban.substr(0, 2);
    const ReglesSEPA::TPays *p = ReglesSEPA::Pays(pays);
    if (!p || p->LongueurIban == 0)
        return QStringLiteral("IBAN d'un pays hors de la zone SEPA (%1)").arg(Texte(pays));
    if (iban.size() != static_cast<std::size_t>(p->LongueurIban))
        return QStringLiteral("IBAN de %1 caractères, ceux du pays %2 en ont %3").arg(iban.size()).arg(Texte(pays)).arg(p->LongueurIban);
    if (!ControlesISO::CleIbanValide(iban))
        return QStringLiteral("IBAN dont la clé de contrôle est fausse");
    if (!ReglesSEPA::BbanConforme(*p, iban.substr(4)))
        return QStringLiteral("IBAN dont la partie nationale n'a pas la forme de celles du pays %1 (%2 : n chiffres, a lettres, c lettres ou chiffres)")
            .arg(Texte(pays), QLatin1String(p->Bban));
    if (ReglesSEPA::CleNationaleValide(iban) == false)
        return QStringLiteral("IBAN dont la clé nationale (%1) est fausse").arg(QString::fromUtf8(ReglesSEPA::NomCleNationale(pays)));
    return std::nullopt;
}

// The BIC as SWIFT gives it (ISO 9362): four letters for the bank, the two of
// its country, two letters or digits for the place (the second neither "O"
// nor, at the start of the place, "0" or "1"), and an optional branch. The
// 2019 schema lets digits into the bank's code; the banks do not.
std::optional<QString> ProblemeBic(std::string_view bic)
{
    if (bic.empty())
        return std::nullopt;
    if (!ControlesISO::Probleme(TGenre::BIC, bic, 2009)) {
        // The 5th and 6th characters are the bank's country: "UK" or "XX"
        // there is a BIC mistyped (the banks answer RC01).
        if (!ReglesSEPA::CodePaysISO(bic.substr(4, 2)))
            return QStringLiteral("BIC dont le pays (5e et 6e caractères) n'est pas dans la liste ISO 3166 (GB et non UK, par exemple) : le BIC est mal recopié");
        return std::nullopt;
    }
    return QStringLiteral("BIC d'une forme que les banques refusent (4 lettres pour la banque, 2 pour le pays, puis 2 et 3 facultatifs lettres ou chiffres)");
}

std::optional<QString> ProblemeMontant(std::string_view brut)
{
    // The schema accepted it: digits, one "." at most, not negative (a
    // zero may carry a "-").
    std::string_view v = brut;
    while (!v.empty() && Blanc(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && Blanc(v.back()))
        v.remove_suffix(1);
    if (!v.empty() && (v.front() == '+' || v.front() == '-'))
        v.remove_prefix(1);
    const std::size_t point = Point(v);
    std::string_view entier = v.substr(0, point);
    std::string_view decimales = point == std::string_view::npos ? std::string_view() : v.substr(point + 1);
    while (!entier.empty() && entier.front() == '0')
        entier.remove_prefix(1);
    while (!decimales.empty() && decimales.back() == '0')
        decimales.remove_suffix(1);
    if (entier.empty() && decimales.empty())
        return QStringLiteral("montant nul, les banques veulent au moins 0.01");
    if (entier.size() > 9)
        return QStringLiteral("montant supérieur à 999999999.99, le plus grand que les banques acceptent");
    return std::nullopt;
}

std::optional<QString> ProblemeIdentifiant(std::string_view v)
{
    const std::size_t hors = JeuSEPA::PremierHorsJeu(v);
    if (hors != std::string_view::npos)
        return QStringLiteral("caractère « %1 » hors du jeu latin SEPA, refusé dans un identifiant (-L le remplace)")
            .arg(QString::fromLatin1(&v[hors], 1));
    if (v.front() == '/' || v.back() == '/' || DoubleBarre(v))
        return QStringLiteral("identifiant qui commence ou finit par « / » ou contient « // », ce que les banques refusent");
    return std::nullopt;
}

std::optional<QString> ProblemeCreancier(std::string_view v)
{
    if (!ReglesSEPA::FormeIdentifiantCreancier(v))
        return QStringLiteral("identifiant créancier d'une forme refusée (pays, 2 chiffres de clé, code d'activité de 3 lettres ou chiffres, "
                              "identifiant national ; FR72ZZZ123456 par exemple)");
    const ReglesSEPA::TPays *pays = ReglesSEPA::Pays(v.substr(0, 2));
    if (!pays)
        return QStringLiteral("identifiant créancier d'un pays hors de la zone SEPA (%1)").arg(Texte(v.substr(0, 2)));
    if (pays->LongueurIban == 0)
        return QStringLiteral("identifiant créancier d'un territoire (%1) dont les créanciers ont l'identifiant du pays dont il relève (FR, GB...)").arg(Texte(v.substr(0, 2)));
    if (!ReglesSEPA::CleIdentifiantCreancierValide(v))
        return QStringLiteral("identifiant créancier dont la clé de contrôle est fausse");
    return std::nullopt;
}
} // namespace

namespace ControlesBancaires
{
std::optional<QString> Probleme(TGenre genre, std::string_view valeur)
{
    if (valeur.empty())
        return std::nullopt;
    if (QueDesBlancs(valeur) && genre != TGenre::BIC)
        return QStringLiteral("valeur faite seulement de blancs, que les banques tiennent pour vide");
    switch (genre) {
    case TGenre::Nom:
        if (valeur.size() > static_cast<std::size_t>(LongueurNom))
            return QStringLiteral("%1 caractères, les banques n'en acceptent que %2").arg(valeur.size()).arg(LongueurNom);
        break;
    case TGenre::Identifiant:
        return ProblemeIdentifiant(valeur);
    case TGenre::IdentifiantCreancier:
        return ProblemeCreancier(valeur);
    case TGenre::IBAN:
        return ProblemeIban(valeur);
    case TGenre::BIC:
        return ProblemeBic(valeur);
    case TGenre::Montant:
        return ProblemeMontant(valeur);
    case TGenre::Pays:
        if (!ReglesSEPA::CodePaysISO(valeur))
            return QStringLiteral("code de pays qui n'est pas dans la liste ISO 3166 (GB et non UK, par exemple)");
        break;
    default:
        break;
    }
    return std::nullopt;
}

std::optional<QString> ProblemeImperatif(TGenre genre, std::string_view valeur)
{
    switch (genre) {
    case TGenre::Identifiant:
        if (Contient(valeur, '?'))
            return QStringLiteral("« ? » dans un identifiant, que les banques refusent (un caractère sans équivalent y a peut-être été remplacé)");
        break;
    case TGenre::Date:
        if (valeur.size() != 10)
            return QStringLiteral("date d'une forme que les banques refusent (AAAA-MM-JJ exactement : ni blanc, ni fuseau horaire, ni signe, une année de quatre chiffres)");
        break;
    case TGenre::DateHeure:
        if (valeur.size() != 19)
            return QStringLiteral("date et heure d'une forme que les banques refusent (AAAA-MM-JJThh:mm:ss exactement : ni blanc, ni fuseau horaire, ni fraction de "
                                  "seconde, ni signe, une année de quatre chiffres)");
        break;
    case TGenre::Montant: {
        const std::size_t point = Point(valeur);
        if (point != std::string_view::npos) {
            std::string_view decimales = valeur.substr(point + 1);
            while (!decimales.empty() && (decimales.back() == '0' || Blanc(decimales.back())))
                decimales.remove_suffix(1);
            if (decimales.size() > 2)
                return QStringLiteral("montant de plus de deux décimales");
        }
        break;
    }
    default:
        break;
    }
    return std::nullopt;
}

bool BlancAutour(std::string_view valeur)
{
    return !valeur.empty() && (Blanc(valeur.front()) || Blanc(valeur.back()));
}

std::optional<QString> Avertissement(TGenre genre, std::string_view valeur)
{
    if (BlancAutour(valeur))
        return QStringLiteral("blancs au début ou à la fin de la valeur, que des banques retirent ou refusent");
    if (genre == TGenre::BIC && valeur.size() >= 8 && valeur[7] == '0')
        return QStringLiteral("BIC de test (8e caractère « 0 »), qui ne mène à aucune banque pour un vrai paiement");
    if (genre == TGenre::IdentifiantCreancier && valeur.substr(0, 2) == "FR" && valeur.size() != 13)
        return QStringLiteral("identifiant créancier français de %1 caractères, il en a 13").arg(valeur.size());
    return std::nullopt;
}

std::optional<QString> ProblemeMandat(std::string_view reference)
{
    while (!reference.empty() && Blanc(reference.front()))
        reference.remove_prefix(1);
    while (!reference.empty() && Blanc(reference.back()))
        reference.remove_suffix(1);
    if (std::none_of(reference.begin(), reference.end(), Blanc))
        return std::nullopt;
    // The reference with a "-" for each run of blanks, as an example.
    std::string exemple;
    bool blanc = false;
    for (char c : reference) {
        if (Blanc(c)) {
            blanc = true;
            continue;
        }
        if (blanc && c != '-' && exemple.back() != '-')
            exemple.push_back('-');
        blanc = false;
        exemple.push_back(c);
    }
    return QStringLiteral("blanc dans la référence du mandat, que des banques refusent : l'écrire sans blanc (%1, par exemple)").arg(Texte(exemple));
}
} // namespace ControlesBancaires
