#include "Recherche.h"

#include "CodePage.h"
#include "Erreur.h"
#include "FichierIni.h"
#include "Nombres.h"
#include "UDataModule.h"
#include "MotsEtNombres.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <limits>
#include <optional>

namespace
{
const QString SectionCommun = QStringLiteral("COMMUN");

// The euro's fixed conversion rate from French francs.
constexpr double TauxFranc = 6.55957;

// Only a radical of exactly two characters is active.
bool CommenceParRadical(const QString &Code, const std::array<QString, 9> &Radicaux)
{
    return std::any_of(Radicaux.begin(), Radicaux.end(),
                       [&](const QString &radical) { return radical.size() == 2 && Code.startsWith(radical); });
}

double ValeurEtiquette(const QString &Code)
{
    return ChaineEnReel(CodePage::Encode(QStringView(Code).sliced(7, 5)));
}

void ReecritCode(QString &Code, const TPreferences &Preferences)
{
    Code = Code.left(7) + QStringLiteral("00000");
    EanCalculeDernierDigit(Code, Preferences);
}

// The currency of a key "DEVISE_CODE_PRIX...": none when missing or empty.
std::optional<bool> LitDevise(const TFichierIni &Ini, const QString &Cle)
{
    const QString valeur = Ini.LitTexte(SectionCommun, Cle, QString()).trimmed();
    if (valeur.isEmpty())
        return std::nullopt;
    const QString majuscules = valeur.toUpper();
    if (majuscules == QLatin1String("EURO") || majuscules == QLatin1String("EUROS"))
        return true;
    if (majuscules == QLatin1String("FRANC") || majuscules == QLatin1String("FRANCS"))
        return false;
    throw EErreur(QStringLiteral("Le paramètre \"%1\" vaut \"%2\" dans \"%3\" : la devise des étiquettes de prix est EURO ou FRANC")
                      .arg(Cle, valeur, QDir::toNativeSeparators(Ini.Chemin())));
}
} // namespace

qsizetype DistanceCles(const QString &a, const QString &b)
{
    const QString x = a.toUpper();
    const QString y = b.toUpper();
    std::vector<qsizetype> ligne(static_cast<std::size_t>(y.size()) + 1);
    for (qsizetype j = 0; j <= y.size(); ++j)
        ligne[static_cast<std::size_t>(j)] = j;
    for (qsizetype i = 1; i <= x.size(); ++i) {
        qsizetype diagonale = ligne[0];
        ligne[0] = i;
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const auto k = static_cast<std::size_t>(j);
            const qsizetype haut = ligne[k];
            ligne[k] = std::min({ligne[k] + 1, ligne[k - 1] + 1, diagonale + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonale = haut;
        }
    }
    return ligne.back();
}

namespace
{
// The keys of the preferences Tarivue reads.
QStringList ClesPreferences()
{
    QStringList cles{QStringLiteral("NORME_EAN13"), QStringLiteral("NORME_EAN8"), QStringLiteral("DEVISE_CODE_PRIX")};
    for (int i = 1; i <= 9; ++i) {
        const QString numero = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        cles << QStringLiteral("RADICAL_CODE_PRIX") + numero << QStringLiteral("RADICAL_CODE_POIDS") + numero << QStringLiteral("DEVISE_CODE_PRIX") + numero;
    }
    return cles;
}

// The file is shared with the suite's other programs, so a key Tarivue does
// not read is only told when it is a near miss of one it reads (a typo such
// as "RADICAL_CODE_PRIX1"), and a key it reads only when it is written twice
// or outside [COMMUN]: read as missing, every label of its radical would be
// "CODE NON TROUVE".
QStringList AvertissementsPreferences(const TFichierIni &Ini)
{
    const QStringList connues = ClesPreferences();
    const QString fichier = QDir::toNativeSeparators(Ini.Chemin());
    const auto plusProche = [&](const QString &Cle, qsizetype &Distance) {
        QString proche;
        Distance = std::numeric_limits<qsizetype>::max();
        for (const QString &connue : connues)
            if (const qsizetype d = DistanceCles(Cle.left(40), connue); d < Distance) {
                Distance = d;
                proche = connue;
            }
        return proche;
    };
    QStringList avertissements;
    constexpr qsizetype Detailles = 20;
    for (const TFichierIni::TCle &section : Ini.Sections()) {
        const bool commun = section.Cle.compare(SectionCommun, Qt::CaseInsensitive) == 0;
        // Another program's section is its own; only none or a typo of
        // [COMMUN] is looked at.
        if (!commun && !section.Cle.isEmpty() && (section.Cle.size() >= 20 || DistanceCles(section.Cle, SectionCommun) > 2))
            continue;
        QHash<QString, int> premieres;
        for (const TFichierIni::TCle &cle : Ini.Cles(section.Cle)) {
            if (avertissements.size() >= Detailles)
                return avertissements;
            qsizetype distance = 0;
            const QString proche = plusProche(cle.Cle, distance);
            if (distance > 2)
                continue;
            const QString ligne = QString::number(cle.Ligne);
            if (!commun) {
                avertissements << QStringLiteral("Avertissement : clé \"%1\" hors de la section [%2] dans \"%3\", ligne %4 : elle est sans effet ; "
                                                 "les préférences vont sous la ligne [%2]")
                                      .arg(cle.Cle, SectionCommun, fichier, ligne);
            } else if (distance > 0) {
                avertissements << QStringLiteral("Avertissement : clé inconnue \"%1\" dans la section [%2] de \"%3\", ligne %4 : elle est sans effet ; "
                                                 "la clé connue la plus proche est \"%5\"")
                                      .arg(cle.Cle, SectionCommun, fichier, ligne, proche);
            } else if (const auto premiere = premieres.constFind(proche); premiere != premieres.constEnd()) {
                avertissements << QStringLiteral("Avertissement : clé répétée \"%1\" dans la section [%2] de \"%3\", ligne %4 : elle est sans effet, "
                                                 "seule celle de la ligne %5 compte")
                                      .arg(cle.Cle, SectionCommun, fichier, ligne, QString::number(*premiere));
            } else {
                premieres.insert(proche, cle.Ligne);
            }
        }
    }
    return avertissements;
}
} // namespace

TPreferences ChargePreferences(const QString &CheminFichier)
{
    const TFichierIni ini(CheminFichier);
    ini.VerifieLisible();
    TPreferences p;
    p.Pref_Norme_EAN13 = ini.LitBooleenStrict(SectionCommun, QStringLiteral("NORME_EAN13"), true);
    p.Pref_Norme_EAN8 = ini.LitBooleenStrict(SectionCommun, QStringLiteral("NORME_EAN8"), true);
    // A radical is two digits or nothing: any other value ("2B", "21 ; francs")
    // would silently never match, and is refused with its line.
    const auto radical = [&](const QString &Cle) {
        const QString valeur = ini.LitTexte(SectionCommun, Cle, QString());
        const bool chiffres = valeur.size() == 2 && valeur[0].isDigit() && valeur[1].isDigit() && valeur[0].unicode() < 128 && valeur[1].unicode() < 128;
        if (!valeur.isEmpty() && !chiffres)
            throw EErreur(ini.MessageValeur(SectionCommun, Cle, QStringLiteral("un radical s'écrit avec deux chiffres (par exemple 21), ou reste vide")));
        return CodePage::Vers8Bits(valeur);
    };
    for (int i = 0; i < 9; ++i) {
        const QString numero = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        p.Pref_Radicaux_Code_Prix[i] = radical(QStringLiteral("RADICAL_CODE_PRIX") + numero);
        p.Pref_Radicaux_Code_Poids[i] = radical(QStringLiteral("RADICAL_CODE_POIDS") + numero);
    }
    const std::optional<bool> euroPourTous = LitDevise(ini, QStringLiteral("DEVISE_CODE_PRIX"));
    for (int i = 0; i < 9; ++i) {
        const std::optional<bool> euro = LitDevise(ini, QStringLiteral("DEVISE_CODE_PRIX%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        p.Pref_Euro_Code_Prix[i] = euro ? euro : euroPourTous;
    }
    p.Avertissements = AvertissementsPreferences(ini);
    return p;
}

int ChiffreControleEAN(QStringView Chiffres)
{
    int somme = 0;
    for (int i = 0; i < 12; ++i)
        somme += (Chiffres[i].unicode() - '0') * (i % 2 == 0 ? 1 : 3);
    return (10 - somme % 10) % 10;
}

void EanCalculeDernierDigit(QString &Code, const TPreferences &Preferences)
{
    if (!QueDesChiffres(CodePage::Encode(Code)))
        return;
    const qsizetype longueur = Code.size();
    if ((longueur == 7 || longueur == 8) && Preferences.Pref_Norme_EAN8) {
        const QString sept = Code.left(7);
        Code = sept + QChar(u'0' + ChiffreControleEAN(QStringLiteral("00000") + sept));
    } else if ((longueur == 12 || longueur == 13) && Preferences.Pref_Norme_EAN13) {
        const QString douze = Code.left(12);
        Code = douze + QChar(u'0' + ChiffreControleEAN(douze));
    }
}

bool EstCodePrix(const QString &Code, bool &Euro, const TPreferences &Preferences)
{
    Euro = false;
    if (Code.size() != 13)
        return false;
    bool resultat = false;
    for (std::size_t i = 0; i < Preferences.Pref_Radicaux_Code_Prix.size(); ++i) {
        const QString &radical = Preferences.Pref_Radicaux_Code_Prix[i];
        if (radical.size() == 2 && Code.startsWith(radical)) {
            resultat = true;
            if (Preferences.Pref_Euro_Code_Prix[i].value_or(radical == QLatin1String("99")))
                Euro = true;
        }
    }
    return resultat;
}

bool EstCodePoids(const QString &Code, const TPreferences &Preferences)
{
    return Code.size() == 13 && CommenceParRadical(Code, Preferences.Pref_Radicaux_Code_Poids);
}

void DecodeCodePrix(QString &Code, double &PrixEtiquette, bool Euro, const TPreferences &Preferences)
{
    PrixEtiquette = ValeurEtiquette(Code) / 100;
    if (!Euro)
        PrixEtiquette = PrixEtiquette / TauxFranc;
    PrixEtiquette = Nombres::Arrondi(PrixEtiquette, 2);
    ReecritCode(Code, Preferences);
}

void DecodeCodePoids(QString &Code, double &PoidsEtiquette, const TPreferences &Preferences)
{
    PoidsEtiquette = ValeurEtiquette(Code) / 1000;
    ReecritCode(Code, Preferences);
}

TResultatRecherche RechercheArticle(IMagasinArticles &Magasin, std::uint8_t TypeDeRecherche, const TPreferences &Preferences,
                                    const QString &Code)
{
    TResultatRecherche resultat{Code, std::nullopt};
    QString &normalise = resultat.CodeNormalise;
    double prix = 0;
    double poids = 0;
    bool euro = false;

    std::optional<TFicheArticle> &article = resultat.Article;
    if (EstCodePrix(normalise, euro, Preferences)) {
        DecodeCodePrix(normalise, prix, euro, Preferences);
        article = Magasin.ChercheParEAN(normalise);
    } else if (EstCodePoids(normalise, Preferences)) {
        DecodeCodePoids(normalise, poids, Preferences);
        article = Magasin.ChercheParEAN(normalise);
    } else {
        switch (TypeDeRecherche) {
        case RechercheEAN:
            article = Magasin.ChercheParEAN(Code);
            break;
        case RechercheCodeInterne:
            article = Magasin.ChercheParCodeInterne(Code);
            break;
        case RechercheEANPuisCodeInterne:
            article = Magasin.ChercheParEAN(Code);
            if (!article)
                article = Magasin.ChercheParCodeInterne(Code);
            break;
        case RechercheCodeInternePuisEAN:
            article = Magasin.ChercheParCodeInterne(Code);
            if (!article)
                article = Magasin.ChercheParEAN(Code);
            break;
        default:
            break;
        }
    }
    if (!article)
        return resultat;

    if (poids > 0) {
        article->PVTTC = Nombres::Arrondi(article->PVTTC * poids, 2);
        article->PromoTTC = Nombres::Arrondi(article->PromoTTC * poids, 2);
    } else if (prix > 0) {
        article->PVTTC = Nombres::Arrondi(prix, 2);
        article->PromoTTC = Nombres::Arrondi(prix, 2);
    }
    return resultat;
}
