#include "OutilArticles.h"

#include "Erreur.h"
#include "Nombres.h"
#include "UDataModule.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextStream>
#include <QTime>

#include <sqlite3.h>

#include <map>
#include <memory>

namespace
{
enum Colonne { CODEEAN, CODEINTERNE, LIBELLE, PVTTC, PROMODU, PROMOAU, PROMOTTC, NombreColonnes };
const char *const NomsColonnes[NombreColonnes] = {"CODEEAN", "CODEINTERNE", "LIBELLE", "PVTTC", "PROMODU", "PROMOAU", "PROMOTTC"};

// Splits one line at ";", honouring double quotes. Nothing when a quote is
// left open.
std::optional<QStringList> Decoupe(const QString &Ligne)
{
    QStringList champs;
    QString champ;
    bool entreGuillemets = false;
    for (qsizetype i = 0; i < Ligne.size(); ++i) {
        const QChar c = Ligne[i];
        if (entreGuillemets) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < Ligne.size() && Ligne[i + 1] == QLatin1Char('"')) {
                    champ += c;
                    ++i;
                } else {
                    entreGuillemets = false;
                }
            } else {
                champ += c;
            }
        } else if (c == QLatin1Char('"')) {
            entreGuillemets = true;
        } else if (c == QLatin1Char(';')) {
            champs << champ;
            champ.clear();
        } else {
            champ += c;
        }
    }
    if (entreGuillemets)
        return std::nullopt;
    champs << champ;
    return champs;
}

// A price with a decimal comma or point, not negative; nothing for empty.
std::optional<double> LitPrix(const QString &Texte, const char *Colonne)
{
    const QString t = Texte.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QString point = t;
    point.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<double> valeur = t.count(QLatin1Char(',')) + t.count(QLatin1Char('.')) <= 1 ? Nombres::LitReel(point) : std::nullopt;
    if (!valeur)
        throw EErreur(QStringLiteral("%1 n'est pas un prix : \"%2\"").arg(QLatin1String(Colonne), t));
    if (*valeur < 0)
        throw EErreur(QStringLiteral("%1 est négatif : \"%2\"").arg(QLatin1String(Colonne), t));
    return valeur;
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", a real date and time; empty allowed.
QString LitDate(const QString &Texte, const char *Colonne)
{
    const QString t = Texte.trimmed();
    if (t.isEmpty())
        return t;
    static const QRegularExpression forme(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})( (\\d{2}:\\d{2}:\\d{2}))?$"));
    const QRegularExpressionMatch m = forme.match(t);
    const bool valide = m.hasMatch() && QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd")).isValid()
                        && (m.captured(3).isEmpty() || QTime::fromString(m.captured(3), QStringLiteral("HH:mm:ss")).isValid());
    if (!valide)
        throw EErreur(QStringLiteral("%1 n'est pas une date AAAA-MM-JJ ou AAAA-MM-JJ HH:MM:SS : \"%2\"").arg(QLatin1String(Colonne), t));
    return t;
}

// The first control character of a text (C0, DEL or C1), as "<1B>": a label
// is shown on the kiosk, where such a character would act as a command.
std::optional<QString> CaractereDeControle(const QString &Texte)
{
    for (const QChar c : Texte) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            return QStringLiteral("<%1>").arg(static_cast<unsigned>(u), 2, 16, QLatin1Char('0')).toUpper();
    }
    return std::nullopt;
}

struct TFermeBase {
    void operator()(sqlite3 *Base) const { sqlite3_close_v2(Base); }
};
struct TFinaliseRequete {
    void operator()(sqlite3_stmt *Requete) const { sqlite3_finalize(Requete); }
};
using TBase = std::unique_ptr<sqlite3, TFermeBase>;
using TRequete = std::unique_ptr<sqlite3_stmt, TFinaliseRequete>;

QString Raison(sqlite3 *Base)
{
    return Base ? QString::fromUtf8(sqlite3_errmsg(Base)) : QStringLiteral("mémoire insuffisante");
}

TBase OuvreBase(const QString &Chemin, int Drapeaux)
{
    sqlite3 *brute = nullptr;
    const QByteArray chemin = QFile::encodeName(Chemin);
    const int rc = sqlite3_open_v2(chemin.constData(), &brute, Drapeaux, nullptr);
    TBase base(brute);
    if (rc != SQLITE_OK)
        throw EErreur(QStringLiteral("Impossible d'ouvrir la base \"%1\" : %2").arg(QDir::toNativeSeparators(Chemin), Raison(base.get())));
    // The controller or another program may be reading: wait for them.
    sqlite3_busy_timeout(base.get(), 5000);
    return base;
}

void Execute(sqlite3 *Base, const char *Sql, const QString &Quoi)
{
    if (sqlite3_exec(Base, Sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw EErreur(QStringLiteral("%1 : %2").arg(Quoi, Raison(Base)));
}

TRequete Prepare(sqlite3 *Base, const char *Sql)
{
    sqlite3_stmt *brute = nullptr;
    if (sqlite3_prepare_v2(Base, Sql, -1, &brute, nullptr) != SQLITE_OK)
        throw EErreur(QStringLiteral("La base des articles est illisible : %1").arg(Raison(Base)));
    return TRequete(brute);
}

void LieTexte(sqlite3_stmt *Requete, int Indice, const QString &Texte)
{
    if (Texte.isEmpty()) {
        sqlite3_bind_null(Requete, Indice);
        return;
    }
    const QByteArray octets = Texte.toUtf8();
    sqlite3_bind_text(Requete, Indice, octets.constData(), static_cast<int>(octets.size()), SQLITE_TRANSIENT);
}

void LieReel(sqlite3_stmt *Requete, int Indice, std::optional<double> Valeur)
{
    if (Valeur)
        sqlite3_bind_double(Requete, Indice, *Valeur);
    else
        sqlite3_bind_null(Requete, Indice);
}

QString ColonneTexte(sqlite3_stmt *Requete, int Colonne)
{
    const auto *texte = reinterpret_cast<const char *>(sqlite3_column_text(Requete, Colonne));
    return texte ? QString::fromUtf8(texte, sqlite3_column_bytes(Requete, Colonne)) : QString();
}

std::optional<double> ColonneReel(sqlite3_stmt *Requete, int Colonne)
{
    if (sqlite3_column_type(Requete, Colonne) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(Requete, Colonne);
}

QString Prix(const std::optional<double> &Valeur)
{
    return Valeur ? Nombres::Format000(*Valeur) : QStringLiteral("(vide)");
}

QString OuVide(const QString &Texte)
{
    return Texte.isEmpty() ? QStringLiteral("(vide)") : Texte;
}

QString Aide()
{
    return QStringLiteral(
        "Usage :\n"
        "  tarivue-articles cree BASE\n"
        "      crée la base des articles (la table ARTICLE) si elle n'existe pas\n"
        "  tarivue-articles importe BASE FICHIER.csv\n"
        "      importe un fichier CSV UTF-8 séparé par \";\" dont la première ligne nomme\n"
        "      les colonnes CODEEAN;CODEINTERNE;LIBELLE;PVTTC;PROMODU;PROMOAU;PROMOTTC\n"
        "      (dans n'importe quel ordre ; CODEEAN, LIBELLE et PVTTC obligatoires).\n"
        "      Prix avec virgule ou point ; dates AAAA-MM-JJ ou AAAA-MM-JJ HH:MM:SS ou vides.\n"
        "      Un libellé ne peut contenir aucun caractère de contrôle (tabulation, ESC...).\n"
        "      Un article déjà présent sous le même code EAN est remplacé. Tout ou rien :\n"
        "      si une ligne est rejetée, chaque rejet est listé et rien n'est écrit.\n"
        "  tarivue-articles affiche BASE CODE\n"
        "      affiche l'article de ce code EAN (ou, à défaut, de ce code interne)\n"
        "\n"
        "BASE est le dossier du dossier comptable (par exemple \"/srv/quillon/$001\"), qui\n"
        "reçoit QUILLON_FICHIERS.db, ou directement un fichier .db.\n"
        "Code de sortie : 0 réussi, 1 échec (fichier rejeté, article inconnu, base\n"
        "illisible), 2 usage incorrect.\n");
}
} // namespace

TAnalyseCsv AnalyseCsv(const QByteArray &Contenu)
{
    TAnalyseCsv resultat;
    QByteArray octets = Contenu;
    if (octets.startsWith("\xEF\xBB\xBF"))
        octets.remove(0, 3);
    const QList<QByteArray> lignes = octets.split('\n');

    std::map<int, int> colonnes; // column of the file -> Colonne
    int numeroEntete = 0;
    std::map<QString, int> codesVus; // EAN code -> line
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        const int numero = static_cast<int>(i) + 1;
        QByteArray brute = lignes[i];
        if (brute.endsWith('\r'))
            brute.chop(1);
        auto decodeur = QStringDecoder(QStringDecoder::Utf8);
        const QString ligne = decodeur(brute);
        if (decodeur.hasError()) {
            resultat.Rejets.push_back({numero, QStringLiteral("texte UTF-8 invalide")});
            if (numeroEntete == 0)
                return resultat;
            continue;
        }
        if (ligne.trimmed().isEmpty())
            continue;
        const std::optional<QStringList> champs = Decoupe(ligne);
        if (!champs) {
            resultat.Rejets.push_back({numero, QStringLiteral("guillemet non refermé")});
            if (numeroEntete == 0)
                return resultat;
            continue;
        }

        if (numeroEntete == 0) {
            numeroEntete = numero;
            QStringList erreurs;
            for (qsizetype c = 0; c < champs->size(); ++c) {
                const QString nom = (*champs)[c].trimmed().toUpper();
                int trouve = -1;
                for (int k = 0; k < NombreColonnes; ++k)
                    if (nom == QLatin1String(NomsColonnes[k]))
                        trouve = k;
                if (trouve < 0) {
                    erreurs << QStringLiteral("colonne inconnue \"%1\"").arg((*champs)[c].trimmed());
                    continue;
                }
                for (const auto &[colonneFichier, colonne] : colonnes)
                    if (colonne == trouve)
                        erreurs << QStringLiteral("colonne %1 en double").arg(nom);
                colonnes[static_cast<int>(c)] = trouve;
            }
            for (int obligatoire : {CODEEAN, LIBELLE, PVTTC}) {
                bool presente = false;
                for (const auto &[colonneFichier, colonne] : colonnes)
                    presente = presente || colonne == obligatoire;
                if (!presente)
                    erreurs << QStringLiteral("colonne %1 manquante").arg(QLatin1String(NomsColonnes[obligatoire]));
            }
            if (!erreurs.isEmpty()) {
                resultat.Rejets.push_back({numero, QStringLiteral("en-tête invalide : ") + erreurs.join(QStringLiteral(", "))});
                return resultat;
            }
            continue;
        }

        if (champs->size() != static_cast<qsizetype>(colonnes.size())) {
            resultat.Rejets.push_back({numero, QStringLiteral("%1 champ(s) au lieu de %2").arg(champs->size()).arg(colonnes.size())});
            continue;
        }
        try {
            QString valeurs[NombreColonnes];
            for (const auto &[colonneFichier, colonne] : colonnes)
                valeurs[colonne] = (*champs)[colonneFichier];
            TLigneArticle article;
            article.CodeEAN = valeurs[CODEEAN].trimmed();
            article.CodeInterne = valeurs[CODEINTERNE].trimmed();
            article.Libelle = valeurs[LIBELLE].trimmed();
            if (article.CodeEAN.isEmpty())
                throw EErreur(QStringLiteral("CODEEAN vide"));
            if (const auto controle = CaractereDeControle(article.Libelle))
                throw EErreur(QStringLiteral("LIBELLE contient le caractère de contrôle %1").arg(*controle));
            article.PVTTC = LitPrix(valeurs[PVTTC], "PVTTC");
            if (!article.PVTTC)
                throw EErreur(QStringLiteral("PVTTC vide"));
            article.PromoDu = LitDate(valeurs[PROMODU], "PROMODU");
            article.PromoAu = LitDate(valeurs[PROMOAU], "PROMOAU");
            article.PromoTTC = LitPrix(valeurs[PROMOTTC], "PROMOTTC");
            const auto [dejaVu, nouveau] = codesVus.emplace(article.CodeEAN, numero);
            if (!nouveau)
                throw EErreur(QStringLiteral("code EAN %1 déjà donné ligne %2").arg(article.CodeEAN).arg(dejaVu->second));
            resultat.Articles.push_back(std::move(article));
        } catch (const EErreur &e) {
            resultat.Rejets.push_back({numero, e.Message});
        }
    }
    if (numeroEntete == 0)
        resultat.Rejets.push_back({1, QStringLiteral("fichier vide : la ligne d'en-tête manque")});
    return resultat;
}

void CreeBase(const QString &CheminBase)
{
    TBase base = OuvreBase(CheminBase, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    Execute(base.get(), SqlSchemaArticle, QStringLiteral("Impossible de créer la table ARTICLE"));
}

void EcritArticles(const QString &CheminBase, const std::vector<TLigneArticle> &Articles)
{
    TBase base = OuvreBase(CheminBase, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    Execute(base.get(), "BEGIN IMMEDIATE", QStringLiteral("Impossible de commencer l'écriture"));
    try {
        Execute(base.get(), SqlSchemaArticle, QStringLiteral("Impossible de créer la table ARTICLE"));
        TRequete insertion = Prepare(base.get(),
                                     "INSERT OR REPLACE INTO ARTICLE (CODEEAN, CODEINTERNE, LIBELLE, PVTTC, PROMODU, PROMOAU, PROMOTTC) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        for (const TLigneArticle &a : Articles) {
            sqlite3_stmt *r = insertion.get();
            LieTexte(r, 1, a.CodeEAN);
            LieTexte(r, 2, a.CodeInterne);
            LieTexte(r, 3, a.Libelle);
            LieReel(r, 4, a.PVTTC);
            LieTexte(r, 5, a.PromoDu);
            LieTexte(r, 6, a.PromoAu);
            LieReel(r, 7, a.PromoTTC);
            if (sqlite3_step(r) != SQLITE_DONE)
                throw EErreur(QStringLiteral("Impossible d'écrire l'article %1 : %2").arg(a.CodeEAN, Raison(base.get())));
            sqlite3_reset(r);
        }
        insertion.reset();
        Execute(base.get(), "COMMIT", QStringLiteral("Impossible de valider l'écriture"));
    } catch (...) {
        sqlite3_exec(base.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

int ImporteFichier(const QString &CheminBase, const QString &CheminCsv)
{
    QFile fichier(CheminCsv);
    if (!fichier.open(QIODevice::ReadOnly))
        throw EErreur(QStringLiteral("Impossible de lire \"%1\" : %2").arg(QDir::toNativeSeparators(CheminCsv), fichier.errorString()));
    const TAnalyseCsv analyse = AnalyseCsv(fichier.readAll());
    if (!analyse.Rejets.empty()) {
        QString message = QStringLiteral("%1 ligne(s) rejetée(s) dans \"%2\", rien n'a été importé :").arg(analyse.Rejets.size()).arg(QDir::toNativeSeparators(CheminCsv));
        for (const TRejet &r : analyse.Rejets)
            message += QStringLiteral("\n  ligne %1 : %2").arg(r.Ligne).arg(r.Raison);
        throw EErreur(message);
    }
    EcritArticles(CheminBase, analyse.Articles);
    return static_cast<int>(analyse.Articles.size());
}

std::optional<TLigneArticle> LitArticle(const QString &CheminBase, const QString &Code)
{
    if (!QFileInfo::exists(CheminBase))
        throw EErreur(QStringLiteral("La base des articles \"%1\" est introuvable").arg(QDir::toNativeSeparators(CheminBase)));
    TBase base = OuvreBase(CheminBase, SQLITE_OPEN_READONLY);
    const char *colonnes = "SELECT CODEEAN, CODEINTERNE, LIBELLE, PVTTC, PROMODU, PROMOAU, PROMOTTC FROM ARTICLE ";
    for (const QByteArray &condition : {QByteArray("WHERE CODEEAN = ?1"), QByteArray("WHERE CODEINTERNE = ?1 ORDER BY CODEEAN LIMIT 1")}) {
        TRequete requete = Prepare(base.get(), (QByteArray(colonnes) + condition).constData());
        LieTexte(requete.get(), 1, Code);
        const int rc = sqlite3_step(requete.get());
        if (rc == SQLITE_ROW) {
            sqlite3_stmt *r = requete.get();
            return TLigneArticle{ColonneTexte(r, 0), ColonneTexte(r, 1), ColonneTexte(r, 2), ColonneReel(r, 3),
                                 ColonneTexte(r, 4), ColonneTexte(r, 5), ColonneReel(r, 6)};
        }
        if (rc != SQLITE_DONE)
            throw EErreur(QStringLiteral("Erreur de lecture de la base des articles : %1").arg(Raison(base.get())));
    }
    return std::nullopt;
}

QString CheminBaseArticles(const QString &Chemin)
{
    if (Chemin.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        return Chemin;
    return QDir(Chemin).filePath(QString::fromLatin1(TDM::FichierBase));
}

int ExecuteOutilArticles(const QStringList &Arguments, QTextStream &Sortie, QTextStream &Erreurs)
{
    const QString commande = Arguments.value(0);
    if (commande == QLatin1String("--aide") || commande == QLatin1String("-h") || commande == QLatin1String("--help")) {
        Sortie << Aide();
        return 0;
    }
    const bool usageValide = (commande == QLatin1String("cree") && Arguments.size() == 2)
                             || (commande == QLatin1String("importe") && Arguments.size() == 3)
                             || (commande == QLatin1String("affiche") && Arguments.size() == 3);
    if (!usageValide) {
        Erreurs << QStringLiteral("Usage incorrect.\n") << Aide();
        return 2;
    }
    const QString base = CheminBaseArticles(Arguments[1]);
    try {
        if (commande == QLatin1String("cree")) {
            CreeBase(base);
            Sortie << QStringLiteral("Base des articles prête : %1\n").arg(QDir::toNativeSeparators(base));
        } else if (commande == QLatin1String("importe")) {
            const int n = ImporteFichier(base, Arguments[2]);
            Sortie << QStringLiteral("%1 article(s) importé(s) dans %2\n").arg(n).arg(QDir::toNativeSeparators(base));
        } else {
            const std::optional<TLigneArticle> a = LitArticle(base, Arguments[2]);
            if (!a) {
                Erreurs << QStringLiteral("Aucun article sous le code \"%1\"\n").arg(Arguments[2]);
                return 1;
            }
            Sortie << QStringLiteral("Code EAN     : %1\n").arg(a->CodeEAN)
                   << QStringLiteral("Code interne : %1\n").arg(OuVide(a->CodeInterne))
                   << QStringLiteral("Libellé      : %1\n").arg(OuVide(a->Libelle))
                   << QStringLiteral("Prix TTC     : %1\n").arg(Prix(a->PVTTC))
                   << QStringLiteral("Promo du     : %1\n").arg(OuVide(a->PromoDu))
                   << QStringLiteral("Promo au     : %1\n").arg(OuVide(a->PromoAu))
                   << QStringLiteral("Prix promo   : %1\n").arg(Prix(a->PromoTTC));
        }
    } catch (const EErreur &e) {
        Erreurs << e.Message << '\n';
        return 1;
    }
    return 0;
}
