#include "CsvArticles.h"

#include "Encodage.h"
#include "Csv.h"
#include "DateHeure.h"
#include "Erreur.h"

#include <QIODevice>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>

const char *const EnteteCsvComplet = "CODEEAN;CODEINTERNE;LIBELLE;PVTTC;PROMODU;PROMOAU;PROMOTTC";

namespace
{
using enum TEnteteCsv::Colonne;
const char *const NomsColonnes[NombreColonnes] = {"CODEEAN", "CODEINTERNE", "LIBELLE", "PVTTC", "PROMODU", "PROMOAU", "PROMOTTC"};

// Splits one line at ";", honouring double quotes: blanks outside quotes
// are dropped from both ends of a field, those inside kept. Nothing when a
// quote is left open. Text between separators and quotes is copied a run at
// a time: most files quote every label.
std::optional<QStringList> Decoupe(QStringView Ligne)
{
    QStringList champs;
    champs.reserve(8);
    if (!Ligne.contains(u'"')) {
        for (const QStringView champ : Ligne.tokenize(u';'))
            champs << champ.trimmed().toString();
        return champs;
    }
    QString champ;
    qsizetype debutProtege = -1; // the part of `champ` that stood in quotes
    qsizetype finProtegee = -1;
    const auto termine = [&] {
        qsizetype debut = 0;
        qsizetype fin = champ.size();
        while (debut < fin && (debutProtege < 0 || debut < debutProtege) && champ[debut].isSpace())
            ++debut;
        while (fin > debut && (finProtegee < 0 || fin > finProtegee) && champ[fin - 1].isSpace())
            --fin;
        champs << champ.mid(debut, fin - debut);
        champ.clear();
        debutProtege = finProtegee = -1;
    };
    const qsizetype n = Ligne.size();
    qsizetype i = 0;
    for (;;) {
        qsizetype j = i;
        while (j < n && Ligne[j] != u';' && Ligne[j] != u'"')
            ++j;
        champ.append(Ligne.sliced(i, j - i));
        if (j == n) {
            termine();
            return champs;
        }
        if (Ligne[j] == u';') {
            termine();
            i = j + 1;
            continue;
        }
        if (debutProtege < 0)
            debutProtege = champ.size();
        i = j + 1;
        for (;;) {
            const qsizetype k = Ligne.indexOf(u'"', i);
            if (k < 0)
                return std::nullopt;
            champ.append(Ligne.sliced(i, k - i));
            if (k + 1 < n && Ligne[k + 1] == u'"') {
                champ.append(u'"');
                i = k + 2;
                continue;
            }
            finProtegee = champ.size();
            i = k + 1;
            break;
        }
    }
}

// A price: a plain decimal number, digits with at most one decimal comma or
// point, not negative; nothing for empty. An exponent, an infinity or a
// hexadecimal number is refused: the file is a price list, and such a text
// is a mistake that would show as a price.
std::optional<double> LitPrix(const QString &Texte, const char *Colonne)
{
    const QStringView t = QStringView(Texte).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QStringView nombre = t.startsWith(u'-') ? t.sliced(1) : t;
    char chiffres[400]; // the longest text the export writes for a finite number
    qsizetype taille = 0;
    bool separateur = false;
    bool valide = !nombre.isEmpty() && nombre.size() < static_cast<qsizetype>(sizeof chiffres);
    for (qsizetype i = 0; valide && i < nombre.size(); ++i) {
        const char16_t c = nombre[i].unicode();
        if (c >= u'0' && c <= u'9') {
            chiffres[taille++] = static_cast<char>(c);
        } else if ((c == u'.' || c == u',') && !separateur) {
            separateur = true;
            chiffres[taille++] = '.';
        } else {
            valide = false;
        }
    }
    valide = valide && taille > (separateur ? 1 : 0);
    double valeur = 0;
    if (valide) {
        const auto [fin, erreur] = std::from_chars(chiffres, chiffres + taille, valeur, std::chars_format::fixed);
        valide = erreur == std::errc() && fin == chiffres + taille && std::isfinite(valeur);
    }
    if (!valide)
        throw EErreur(QStringLiteral("%1 n'est pas un prix : \"%2\"").arg(QLatin1String(Colonne), Lisible(t.toString())));
    if (nombre.size() != t.size())
        throw EErreur(QStringLiteral("%1 est négatif : \"%2\"").arg(QLatin1String(Colonne), t.toString()));
    return valeur;
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", a real date and time; empty allowed.
// Read by the controller's own parser, which also takes a "T", minutes
// without seconds and fractions: the file keeps to the two forms the rest of
// the suite writes, told by their length.
QString LitDate(const QString &Texte, const char *Colonne)
{
    const QString t = Texte.trimmed();
    if (t.isEmpty())
        return t;
    const bool forme = t.size() == 10 || (t.size() == 19 && t[10] == QLatin1Char(' '));
    if (!forme || !DateHeure::DepuisIso(t))
        throw EErreur(QStringLiteral("%1 n'est pas une date AAAA-MM-JJ ou AAAA-MM-JJ HH:MM:SS : \"%2\"").arg(QLatin1String(Colonne), Lisible(t)));
    return t;
}

bool EstControle(char16_t u)
{
    return u < 0x20 || (u >= 0x7F && u < 0xA0);
}

QString Code(char16_t u)
{
    return QStringLiteral("<%1>").arg(static_cast<unsigned>(u), 2, 16, QLatin1Char('0')).toUpper();
}

// Refuses a text holding a control character (C0, DEL or C1), named as
// "<1B>": codes and labels are shown on the kiosk and printed by the tool,
// where such a character would act as a command.
void RefuseControle(const QString &Texte, const char *Colonne)
{
    for (const QChar c : Texte)
        if (EstControle(c.unicode()))
            throw EErreur(QStringLiteral("%1 contient le caractère de contrôle %2").arg(QLatin1String(Colonne), Code(c.unicode())));
}

// The shortest decimal text that reads back as the same number, without
// exponent.
QString NombreCsv(double Valeur)
{
    char tampon[400];
    const auto [fin, erreur] = std::to_chars(tampon, tampon + sizeof tampon, Valeur, std::chars_format::fixed);
    return erreur == std::errc() ? QString::fromLatin1(tampon, fin - tampon) : QString::number(Valeur, 'g', 17);
}
} // namespace

bool TEnteteCsv::Nomme(Colonne C) const
{
    return std::find(Colonnes.begin(), Colonnes.end(), C) != Colonnes.end();
}

TEnteteCsv LitEnteteCsv(const QString &Ligne)
{
    const std::optional<QStringList> champs = Decoupe(Ligne);
    if (!champs)
        throw EErreur(QStringLiteral("guillemet non refermé"));
    TEnteteCsv entete;
    QStringList erreurs;
    for (const QString &champ : *champs) {
        const QString nom = champ.toUpper();
        int trouve = -1;
        for (int k = 0; k < NombreColonnes; ++k)
            if (nom == QLatin1String(NomsColonnes[k]))
                trouve = k;
        if (trouve < 0 && champ.isEmpty())
            erreurs << QStringLiteral("colonne %1 sans nom (un \";\" de trop ?)").arg(entete.Colonnes.size() + 1);
        else if (trouve < 0)
            erreurs << QStringLiteral("colonne inconnue \"%1\"").arg(Lisible(champ));
        else if (std::find(entete.Colonnes.begin(), entete.Colonnes.end(), trouve) != entete.Colonnes.end())
            erreurs << QStringLiteral("colonne %1 en double").arg(nom);
        entete.Colonnes.push_back(trouve);
    }
    for (int obligatoire : {CODEEAN, LIBELLE, PVTTC})
        if (std::find(entete.Colonnes.begin(), entete.Colonnes.end(), obligatoire) == entete.Colonnes.end())
            erreurs << QStringLiteral("colonne %1 manquante").arg(QLatin1String(NomsColonnes[obligatoire]));
    if (!erreurs.isEmpty())
        throw EErreur(QStringLiteral("en-tête invalide : ") + erreurs.join(QStringLiteral(", ")));
    return entete;
}

TLigneArticle LitLigneCsv(const QString &Ligne, const TEnteteCsv &Entete)
{
    const std::optional<QStringList> champs = Decoupe(Ligne);
    if (!champs)
        throw EErreur(QStringLiteral("guillemet non refermé"));
    if (champs->size() != static_cast<qsizetype>(Entete.Colonnes.size()))
        throw EErreur(QStringLiteral("%1 champ(s) au lieu de %2").arg(champs->size()).arg(Entete.Colonnes.size()));
    QString valeurs[NombreColonnes];
    for (std::size_t c = 0; c < Entete.Colonnes.size(); ++c)
        valeurs[Entete.Colonnes[c]] = (*champs)[static_cast<qsizetype>(c)];
    TLigneArticle article;
    article.CodeEAN = valeurs[CODEEAN];
    article.CodeInterne = valeurs[CODEINTERNE];
    article.Libelle = valeurs[LIBELLE];
    if (article.CodeEAN.isEmpty())
        throw EErreur(QStringLiteral("CODEEAN vide"));
    RefuseControle(article.CodeEAN, "CODEEAN");
    RefuseControle(article.CodeInterne, "CODEINTERNE");
    RefuseControle(article.Libelle, "LIBELLE");
    article.PVTTC = LitPrix(valeurs[PVTTC], "PVTTC");
    if (!article.PVTTC)
        throw EErreur(QStringLiteral("PVTTC vide"));
    article.PromoDu = LitDate(valeurs[PROMODU], "PROMODU");
    article.PromoAu = LitDate(valeurs[PROMOAU], "PROMOAU");
    article.PromoTTC = LitPrix(valeurs[PROMOTTC], "PROMOTTC");
    return article;
}

QByteArray EcritLigneCsv(const TLigneArticle &a)
{
    const QString ligne = Csv::Champ(a.CodeEAN) + QLatin1Char(';') + Csv::Champ(a.CodeInterne) + QLatin1Char(';') + Csv::Champ(a.Libelle)
        + QLatin1Char(';') + (a.PVTTC ? NombreCsv(*a.PVTTC) : QString()) + QLatin1Char(';') + Csv::Champ(a.PromoDu) + QLatin1Char(';')
        + Csv::Champ(a.PromoAu) + QLatin1Char(';') + (a.PromoTTC ? NombreCsv(*a.PromoTTC) : QString());
    if (ligne.contains(QLatin1Char('\n')) || ligne.contains(QLatin1Char('\r')))
        throw EErreur(QStringLiteral("un texte contient un retour à la ligne"));
    // The line must read back as the very article: the import's own checks
    // decide.
    static const TEnteteCsv entete = LitEnteteCsv(QString::fromLatin1(EnteteCsvComplet));
    if (LitLigneCsv(ligne, entete) != a)
        throw EErreur(QStringLiteral("l'import ne le relirait pas à l'identique"));
    return ligne.toUtf8();
}

void ParcourtCsv(QIODevice &Source, const std::function<void(int Ligne, const TLigneArticle &)> &Article,
                 const std::function<void(const TRejet &)> &Rejet)
{
    TParcoursCsv parcours;
    parcours.Article = Article;
    parcours.Rejet = Rejet;
    ParcourtCsv(Source, parcours);
}

TEncodageLu ParcourtCsv(QIODevice &Source, const TParcoursCsv &Parcours)
{
    std::optional<TEnteteCsv> entete;
    TEncodageLu lu;
    bool decide = Parcours.Encodage != TEncodageCsv::Automatique;
    bool marque = false; // the file begins with UTF-8's byte-order mark
    if (decide)
        lu.Encodage = Parcours.Encodage;
    // The file is read in blocks; a line cut by the end of a block is carried
    // to the next one.
    constexpr qint64 TailleBloc = 1 << 20;
    QByteArray bloc;
    qsizetype debut = 0;
    bool fin = false;
    for (int numero = 1;; ++numero) {
        qsizetype finLigne = bloc.indexOf('\n', debut);
        while (finLigne < 0 && !fin && bloc.size() - debut <= LongueurMaxLigneCsv) {
            bloc.remove(0, debut);
            debut = 0;
            const qsizetype avant = bloc.size();
            bloc.resize(avant + TailleBloc);
            const qint64 lus = Source.read(bloc.data() + avant, TailleBloc);
            bloc.resize(avant + std::max<qint64>(lus, 0));
            fin = lus <= 0;
            finLigne = bloc.indexOf('\n', avant);
        }
        if (finLigne < 0) {
            if (debut >= bloc.size())
                break;
            finLigne = bloc.size(); // the last line, without its end
        }
        if (finLigne - debut > LongueurMaxLigneCsv) {
            // Nothing ahead can be told apart from this line's rest.
            Parcours.Rejet({numero, QStringLiteral("ligne de plus de %1 Mo : ce n'est pas un fichier d'articles, la lecture s'arrête").arg(LongueurMaxLigneCsv >> 20)});
            return lu;
        }
        const bool derniere = fin && finLigne >= bloc.size(); // the file's end follows
        QByteArrayView brute(bloc.constData() + debut, finLigne - debut);
        debut = finLigne + 1;
        // A Ctrl-Z closing the file: the end-of-file mark of DOS programs.
        if (derniere && brute.endsWith('\x1A'))
            brute.chop(1);
        if (brute.endsWith('\r'))
            brute.chop(1);
        // UTF-16 has a zero byte in every ASCII character; its byte-order
        // mark may be missing.
        if (numero == 1 && (brute.startsWith("\xFF\xFE") || brute.startsWith("\xFE\xFF") || (brute.size() >= 2 && (brute[0] == '\0' || brute[1] == '\0')))) {
            Parcours.Rejet({numero, QStringLiteral("le fichier est en UTF-16 (texte Unicode) : enregistrez-le en CSV UTF-8 ou en CSV séparé par "
                                                   "des points-virgules")});
            return lu;
        }
        if (numero == 1 && brute.contains('\r')) {
            Parcours.Rejet({numero, QStringLiteral("les lignes du fichier finissent par un retour chariot seul (ancien format Mac) : "
                                                   "enregistrez-le en CSV avec des fins de ligne Windows (CR LF) ou Unix (LF)")});
            return lu;
        }
        if (numero == 1 && brute.startsWith("\xEF\xBB\xBF")) {
            brute = brute.sliced(3);
            marque = true;
            if (Parcours.Encodage == TEncodageCsv::Windows1252) {
                Parcours.Rejet({numero, QStringLiteral("le fichier commence par la marque d'ordre des octets de l'UTF-8 : il est en UTF-8, "
                                                       "pas en Windows-1252 (retirez --encodage windows-1252)")});
                return lu;
            }
            if (!decide) {
                decide = true;
                lu = {TEncodageCsv::Utf8, numero};
            }
        }
        const bool ascii = std::all_of(brute.begin(), brute.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        const bool utf8 = ascii || ::Encodage::EstUtf8(std::string_view(brute.data(), static_cast<std::size_t>(brute.size())));
        if (!ascii && !decide) {
            decide = true;
            lu = {utf8 ? TEncodageCsv::Utf8 : TEncodageCsv::Windows1252, numero};
        }
        QString raison;
        if (lu.Encodage == TEncodageCsv::Utf8 && !utf8) {
            if (Parcours.Encodage == TEncodageCsv::Utf8)
                raison = QStringLiteral("texte UTF-8 invalide");
            else if (marque)
                raison = QStringLiteral("texte UTF-8 invalide, alors que le fichier commence par la marque d'ordre des octets de l'UTF-8 : "
                                        "le fichier mélange deux encodages, enregistrez-le entier en UTF-8");
            else
                raison = QStringLiteral("texte UTF-8 invalide (Windows-1252 ?), alors que la ligne %1 est en UTF-8 : le fichier mélange "
                                        "deux encodages, enregistrez-le entier en UTF-8 ou entier en Windows-1252")
                             .arg(lu.Ligne);
        } else if (lu.Encodage == TEncodageCsv::Windows1252 && !ascii && utf8 && Parcours.Encodage == TEncodageCsv::Automatique) {
            raison = QStringLiteral("texte en UTF-8, alors que la ligne %1 est en Windows-1252 : le fichier mélange deux encodages, "
                                    "enregistrez-le entier en UTF-8 ou entier en Windows-1252 (si cette ligne est bien en Windows-1252, "
                                    "donnez --encodage windows-1252)")
                         .arg(lu.Ligne);
        }
        if (!raison.isEmpty()) {
            Parcours.Rejet({numero, raison});
            if (!entete)
                return lu;
            continue;
        }
        const QString ligne = ::Encodage::Decode(brute, lu.Encodage == TEncodageCsv::Windows1252 ? ::Encodage::TEncodage::Windows1252 : ::Encodage::TEncodage::Utf8);
        // A blank line, or one of separators only (a spreadsheet's empty
        // row: ";;;"), holds no article.
        if (std::all_of(ligne.begin(), ligne.end(), [](QChar c) { return c == QLatin1Char(';') || c.isSpace(); }))
            continue;
        // Only the reading of the line is the line's fault: a failure of
        // what receives it (the base cannot be written) ends the reading.
        if (!entete) {
            try {
                entete = LitEnteteCsv(ligne);
            } catch (const EErreur &e) {
                Parcours.Rejet({numero, e.Message});
                return lu;
            }
            if (Parcours.Entete)
                Parcours.Entete(*entete);
            continue;
        }
        std::optional<TLigneArticle> article;
        try {
            article = LitLigneCsv(ligne, *entete);
        } catch (const EErreur &e) {
            Parcours.Rejet({numero, e.Message});
        }
        if (article)
            Parcours.Article(numero, *article);
    }
    if (!entete)
        Parcours.Rejet({1, QStringLiteral("fichier vide : la ligne d'en-tête manque")});
    return lu;
}

QString Lisible(const QString &Texte, bool GardeLignes)
{
    if (std::none_of(Texte.begin(), Texte.end(), [](QChar c) { return EstControle(c.unicode()); }))
        return Texte;
    QString lisible;
    for (const QChar c : Texte) {
        if (EstControle(c.unicode()) && !(GardeLignes && c == QLatin1Char('\n')))
            lisible += Code(c.unicode());
        else
            lisible += c;
    }
    return lisible;
}
