#include "ControlesISO.h"

#include "Nombres.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace
{
using Nombres::EstChiffre;

bool Majuscule(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool Minuscule(char c)
{
    return c >= 'a' && c <= 'z';
}

bool BlancXml(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value as the schema sees a collapsed type (dates, decimals).
std::string_view Reduit(std::string_view v)
{
    while (!v.empty() && BlancXml(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && BlancXml(v.back()))
        v.remove_suffix(1);
    return v;
}

// Exactly `n` digits at `i`, read into `valeur`.
bool Chiffres(std::string_view v, std::size_t &i, std::size_t n, int &valeur)
{
    if (i + n > v.size())
        return false;
    valeur = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (!EstChiffre(v[i + k]))
            return false;
        valeur = valeur * 10 + (v[i + k] - '0');
    }
    i += n;
    return true;
}

bool Attendu(std::string_view v, std::size_t &i, char c)
{
    if (i >= v.size() || v[i] != c)
        return false;
    ++i;
    return true;
}

bool Bissextile(long long annee)
{
    return (annee % 4 == 0 && annee % 100 != 0) || annee % 400 == 0;
}

// "-"? year of four digits or more (no leading zero beyond four, not 0000),
// "-" month "-" day, the day existing in that month.
bool LitDate(std::string_view v, std::size_t &i)
{
    if (i < v.size() && v[i] == '-')
        ++i;
    const std::size_t debutAnnee = i;
    long long annee = 0;
    while (i < v.size() && EstChiffre(v[i])) {
        if (annee < 100000000)
            annee = annee * 10 + (v[i] - '0');
        ++i;
    }
    const std::size_t chiffresAnnee = i - debutAnnee;
    if (chiffresAnnee < 4 || (chiffresAnnee > 4 && v[debutAnnee] == '0') || annee == 0)
        return false;
    int mois = 0;
    int jour = 0;
    if (!Attendu(v, i, '-') || !Chiffres(v, i, 2, mois) || !Attendu(v, i, '-') || !Chiffres(v, i, 2, jour))
        return false;
    static constexpr int JoursParMois[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mois < 1 || mois > 12 || jour < 1 || jour > JoursParMois[mois - 1])
        return false;
    return !(mois == 2 && jour == 29 && !Bissextile(annee));
}

// Optional time zone: "Z" or "+hh:mm" / "-hh:mm" up to 14:00; then the end.
bool LitFuseauEtFin(std::string_view v, std::size_t &i)
{
    if (i < v.size() && v[i] == 'Z') {
        ++i;
    } else if (i < v.size() && (v[i] == '+' || v[i] == '-')) {
        ++i;
        int heures = 0;
        int minutes = 0;
        if (!Chiffres(v, i, 2, heures) || !Attendu(v, i, ':') || !Chiffres(v, i, 2, minutes))
            return false;
        if (heures > 14 || minutes > 59 || (heures == 14 && minutes != 0))
            return false;
    }
    return i == v.size();
}

bool EstDate(std::string_view v)
{
    v = Reduit(v);
    std::size_t i = 0;
    return LitDate(v, i) && LitFuseauEtFin(v, i);
}

bool EstDateHeure(std::string_view v)
{
    v = Reduit(v);
    std::size_t i = 0;
    int heures = 0;
    int minutes = 0;
    int secondes = 0;
    if (!LitDate(v, i) || !Attendu(v, i, 'T') || !Chiffres(v, i, 2, heures) || !Attendu(v, i, ':')
        || !Chiffres(v, i, 2, minutes) || !Attendu(v, i, ':') || !Chiffres(v, i, 2, secondes))
        return false;
    if (heures > 23 || minutes > 59 || secondes > 59)
        return false;
    if (i < v.size() && v[i] == '.') {
        ++i;
        const std::size_t debut = i;
        while (i < v.size() && EstChiffre(v[i]))
            ++i;
        if (i == debut)
            return false;
    }
    return LitFuseauEtFin(v, i);
}

bool FormeIban(std::string_view v)
{
    if (v.size() < 5 || v.size() > 34)
        return false;
    if (!Majuscule(v[0]) || !Majuscule(v[1]) || !EstChiffre(v[2]) || !EstChiffre(v[3]))
        return false;
    for (std::size_t k = 4; k < v.size(); ++k)
        if (!EstChiffre(v[k]) && !Majuscule(v[k]) && !Minuscule(v[k]))
            return false;
    return true;
}

bool FormeBic(std::string_view v, int version)
{
    if (v.size() != 8 && v.size() != 11)
        return false;
    if (version == 2019) {
        // [A-Z0-9]{4}[A-Z]{2}[A-Z0-9]{2}([A-Z0-9]{3})?
        for (std::size_t k = 0; k < v.size(); ++k) {
            const bool lettre = Majuscule(v[k]);
            if (k == 4 || k == 5 ? !lettre : !(lettre || EstChiffre(v[k])))
                return false;
        }
        return true;
    }
    for (std::size_t k = 0; k < 6; ++k)
        if (!Majuscule(v[k]))
            return false;
    if (!Majuscule(v[6]) && !(v[6] >= '2' && v[6] <= '9'))
        return false;
    if (!(Majuscule(v[7]) && v[7] != 'O') && !EstChiffre(v[7]))
        return false;
    for (std::size_t k = 8; k < v.size(); ++k)
        if (!Majuscule(v[k]) && !EstChiffre(v[k]))
            return false;
    return true;
}

// The digits of an xs:decimal value, or false when it has another form.
bool DecoupeDecimal(std::string_view brut, bool &negatif, std::string_view &entier, std::string_view &decimales)
{
    const std::string_view v = Reduit(brut);
    std::size_t i = 0;
    negatif = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) {
        negatif = v[i] == '-';
        ++i;
    }
    const std::size_t debutEntier = i;
    while (i < v.size() && EstChiffre(v[i]))
        ++i;
    entier = v.substr(debutEntier, i - debutEntier);
    decimales = std::string_view();
    if (i < v.size() && v[i] == '.') {
        ++i;
        const std::size_t debut = i;
        while (i < v.size() && EstChiffre(v[i]))
            ++i;
        decimales = v.substr(debut, i - debut);
    }
    return i == v.size() && !(entier.empty() && decimales.empty());
}

// An amount as spreadsheets write it, "1,50", "1 000,50", "1.000,50" or
// "1 000.50": the number with a point for its decimals and no thousands
// separator; nothing for another form.
struct TFormeTableur {
    std::string Nombre;
    bool Virgule = false;     // a decimal comma
    bool Separateurs = false; // thousands set apart
};

std::optional<TFormeTableur> FormeTableur(std::string_view brut)
{
    const std::string_view v = Reduit(brut);
    TFormeTableur forme;
    const std::size_t virgule = v.find(',');
    forme.Virgule = virgule != std::string_view::npos;
    if (forme.Virgule && v.find(',', virgule + 1) != std::string_view::npos)
        return std::nullopt;
    // The integer part: digits, or groups of three after a first of one to
    // three, all set apart by one same separator ("." only before a comma).
    const std::size_t fin = forme.Virgule ? virgule : std::min(v.find('.'), v.size());
    char separateur = 0;
    std::size_t groupe = 0;
    for (std::size_t k = 0; k < fin; ++k) {
        const char c = v[k];
        const bool premier = separateur == 0;
        if (EstChiffre(c)) {
            forme.Nombre.push_back(c);
            ++groupe;
        } else if ((c == ' ' || c == '\xA0' || c == '\'' || (c == '.' && forme.Virgule)) && (premier || c == separateur)
                   && (premier ? groupe >= 1 && groupe <= 3 : groupe == 3)) {
            separateur = c;
            groupe = 0;
        } else {
            return std::nullopt;
        }
    }
    forme.Separateurs = separateur != 0;
    if (groupe == 0 || (forme.Separateurs && groupe != 3) || !(forme.Virgule || forme.Separateurs))
        return std::nullopt;
    if (fin < v.size()) {
        if (fin + 1 == v.size())
            return std::nullopt;
        forme.Nombre.push_back('.');
        for (std::size_t k = fin + 1; k < v.size(); ++k) {
            if (!EstChiffre(v[k]))
                return std::nullopt;
            forme.Nombre.push_back(v[k]);
        }
    }
    return forme;
}

std::optional<QString> ProblemeMontant(std::string_view brut)
{
    bool negatif = false;
    std::string_view entier;
    std::string_view decimales;
    if (!DecoupeDecimal(brut, negatif, entier, decimales)) {
        if (const std::optional<TFormeTableur> forme = FormeTableur(brut)) {
            if (!forme->Virgule)
                return QStringLiteral("montant écrit avec un séparateur de milliers : écrire %1, sans séparateur").arg(QString::fromLatin1(forme->Nombre));
            return QStringLiteral("montant écrit avec une virgule : écrire %1, avec un point pour les décimales%2")
                .arg(QString::fromLatin1(forme->Nombre), forme->Separateurs ? QStringLiteral(" et sans séparateur de milliers") : QString());
        }
        return QStringLiteral("montant d'une forme refusée par le schéma (chiffres et \".\" seulement, sans exposant)");
    }
    const std::size_t premier = entier.find_first_not_of('0');
    const std::string_view entierUtile = premier == std::string_view::npos ? std::string_view() : entier.substr(premier);
    const std::size_t dernier = decimales.find_last_not_of('0');
    const std::string_view decimalesUtiles = dernier == std::string_view::npos ? std::string_view() : decimales.substr(0, dernier + 1);
    if (negatif && !(entierUtile.empty() && decimalesUtiles.empty()))
        return QStringLiteral("montant négatif");
    if (decimalesUtiles.size() > 5)
        return QStringLiteral("montant de plus de cinq décimales, le schéma en admet cinq au plus");
    if (entierUtile.size() + decimalesUtiles.size() > 18)
        return QStringLiteral("montant de plus de 18 chiffres");
    return std::nullopt;
}

QString Longueur(std::size_t longueur, int maximum)
{
    return QStringLiteral("texte de %1 caractères, le schéma en admet %2 au plus").arg(longueur).arg(maximum);
}
} // namespace

namespace ControlesISO
{
bool CleIbanValide(std::string_view iban)
{
    if (!FormeIban(iban))
        return false;
    // The first four characters move to the end; letters count 10 to 35.
    // Digits pile up in 64 bits and are reduced only when the next could overflow.
    std::uint64_t reste = 0;
    auto ajoute = [&reste](char c) {
        if (reste >= 10000000000000000ull)
            reste %= 97;
        if (EstChiffre(c))
            reste = reste * 10 + static_cast<std::uint64_t>(c - '0');
        else
            reste = reste * 100 + static_cast<std::uint64_t>((Minuscule(c) ? c - 'a' : c - 'A') + 10);
    };
    for (std::size_t n = 4; n < iban.size(); ++n)
        ajoute(iban[n]);
    for (std::size_t n = 0; n < 4; ++n)
        ajoute(iban[n]);
    return reste % 97 == 1;
}

int LongueurMaximale(TGenre genre)
{
    switch (genre) {
    case TGenre::Identifiant:
    case TGenre::IdentifiantCreancier:
    case TGenre::Texte35:
        return 35;
    case TGenre::Nom:
    case TGenre::Texte140:
        return 140;
    case TGenre::Texte70:
        return 70;
    case TGenre::Texte16:
        return 16;
    default:
        return 0;
    }
}

bool EstTexte(TGenre genre)
{
    switch (genre) {
    case TGenre::Identifiant:
    case TGenre::Nom:
    case TGenre::Texte140:
    case TGenre::Texte70:
    case TGenre::Texte35:
    case TGenre::Texte16:
        return true;
    default:
        return false;
    }
}

bool FormeDecimale(std::string_view valeur)
{
    bool negatif = false;
    std::string_view entier;
    std::string_view decimales;
    return DecoupeDecimal(valeur, negatif, entier, decimales);
}

std::optional<QString> Probleme(TGenre genre, std::string_view valeur, int version)
{
    if (valeur.empty())
        return genre == TGenre::BIC ? std::nullopt : std::optional<QString>(QStringLiteral("valeur obligatoire vide"));
    if (const int maximum = LongueurMaximale(genre); maximum > 0 && valeur.size() > static_cast<std::size_t>(maximum))
        return Longueur(valeur.size(), maximum);
    switch (genre) {
    case TGenre::Pays:
        if (valeur.size() != 2 || !Majuscule(valeur[0]) || !Majuscule(valeur[1]))
            return QStringLiteral("code de pays refusé par le schéma (deux lettres majuscules, FR, CH...)");
        break;
    case TGenre::Date:
        if (!EstDate(valeur))
            return QStringLiteral("date refusée par le schéma (attendu AAAA-MM-JJ)");
        break;
    case TGenre::DateHeure:
        if (!EstDateHeure(valeur))
            return QStringLiteral("date et heure refusées par le schéma (attendu AAAA-MM-JJThh:mm:ss)");
        break;
    case TGenre::IBAN:
        if (!FormeIban(valeur))
            return QStringLiteral("IBAN d'une forme refusée par le schéma (2 lettres, 2 chiffres, puis 1 à 30 lettres ou chiffres, sans espace)");
        break;
    case TGenre::BIC:
        if (!FormeBic(valeur, version))
            return QStringLiteral("BIC d'une forme refusée par le schéma (8 ou 11 lettres et chiffres)");
        break;
    case TGenre::Montant:
        return ProblemeMontant(valeur);
    default:
        break;
    }
    return std::nullopt;
}
} // namespace ControlesISO
