#include "OutilArticles.h"

#include "Erreur.h"
#include "Nombres.h"
#include "UDataModule.h"
#include "Version.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace
{
enum Colonne {
    CODEEAN,
    CODEINTERNE,
    LIBELLE,
    PVTTC,
    PROMODU,
    PROMOAU,
    PROMOTTC,
    NombreColonnes,
};
const char *const NomsColonnes[NombreColonnes] = {"CODEEAN", "CODEINTERNE", "LIBELLE", "PVTTC", "PROMODU", "PROMOAU", "PROMOTTC"};

// Splits one line at ";", honouring double quotes: blanks outside quotes
// are dropped from both ends of a field, those inside kept. Nothing when a
// quote is left open.
std::optional<QStringList> Decoupe(const QString &Ligne)
{
    if (!Ligne.contains(QLatin1Char('"'))) {
        QStringList champs;
        for (const QStringView champ : QStringView(Ligne).tokenize(QLatin1Char(';')))
            champs << champ.trimmed().toString();
        return champs;
    }
    QStringList champs;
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
                    finProtegee = champ.size();
                }
            } else {
                champ += c;
            }
        } else if (c == QLatin1Char('"')) {
            entreGuillemets = true;
            if (debutProtege < 0)
                debutProtege = champ.size();
        } else if (c == QLatin1Char(';')) {
            termine();
        } else {
            champ += c;
        }
    }
    if (entreGuillemets)
        return std::nullopt;
    termine();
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
    // Digits at the given places, "-", " " and ":" between them.
    const auto nombre = [&t](qsizetype debut, qsizetype longueur) {
        int valeur = 0;
        for (qsizetype i = debut; i < debut + longueur; ++i) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            valeur = valeur * 10 + (c - u'0');
        }
        return valeur;
    };
    const bool formeDate = (t.size() == 10 || t.size() == 19) && t[4] == QLatin1Char('-') && t[7] == QLatin1Char('-');
    const bool formeHeure = t.size() == 19 && t[10] == QLatin1Char(' ') && t[13] == QLatin1Char(':') && t[16] == QLatin1Char(':');
    const bool valide = formeDate && QDate::isValid(nombre(0, 4), nombre(5, 2), nombre(8, 2))
        && (t.size() == 10 || (formeHeure && QTime::isValid(nombre(11, 2), nombre(14, 2), nombre(17, 2), 0)));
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
        "      Un champ entre guillemets peut contenir \";\" (\"\" pour un guillemet) et garde\n"
        "      ses blancs. Un article déjà présent sous le même code EAN est remplacé.\n"
        "      Tout ou rien : si une ligne est rejetée, chaque rejet est listé avec son\n"
        "      numéro et rien n'est écrit. La progression s'affiche sur un terminal.\n"
        "  tarivue-articles exporte BASE FICHIER.csv\n"
        "      écrit toute la table, par code EAN, au format de l'import : réimporter\n"
        "      le fichier redonne la même table\n"
        "  tarivue-articles affiche BASE CODE\n"
        "      affiche l'article de ce code EAN (ou, à défaut, de ce code interne)\n"
        "\n"
        "BASE est le dossier du dossier comptable (par exemple \"/srv/quillon/$001\"), qui\n"
        "reçoit QUILLON_FICHIERS.db, ou directement un fichier .db.\n"
        "  tarivue-articles --aide | --help | -h    cette aide\n"
        "  tarivue-articles --version               la version\n"
        "Code de sortie : 0 réussi, 1 échec (fichier rejeté, article inconnu, base\n"
        "illisible), 2 usage incorrect.\n");
}
} // namespace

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
        if (trouve < 0)
            erreurs << QStringLiteral("colonne inconnue \"%1\"").arg(champ);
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
    if (const auto controle = CaractereDeControle(article.Libelle))
        throw EErreur(QStringLiteral("LIBELLE contient le caractère de contrôle %1").arg(*controle));
    article.PVTTC = LitPrix(valeurs[PVTTC], "PVTTC");
    if (!article.PVTTC)
        throw EErreur(QStringLiteral("PVTTC vide"));
    article.PromoDu = LitDate(valeurs[PROMODU], "PROMODU");
    article.PromoAu = LitDate(valeurs[PROMOAU], "PROMOAU");
    article.PromoTTC = LitPrix(valeurs[PROMOTTC], "PROMOTTC");
    return article;
}

void ParcourtCsv(QIODevice &Source, const std::function<void(int Ligne, const TLigneArticle &)> &Article,
                 const std::function<void(const TRejet &)> &Rejet)
{
    std::optional<TEnteteCsv> entete;
    // The file is read in blocks; a line cut by the end of a block is carried
    // to the next one.
    constexpr qint64 TailleBloc = 1 << 20;
    QByteArray bloc;
    qsizetype debut = 0;
    bool fin = false;
    for (int numero = 1;; ++numero) {
        qsizetype finLigne = bloc.indexOf('\n', debut);
        while (finLigne < 0 && !fin) {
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
        QByteArrayView brute(bloc.constData() + debut, finLigne - debut);
        debut = finLigne + 1;
        if (brute.endsWith('\r'))
            brute.chop(1);
        if (numero == 1 && brute.startsWith("\xEF\xBB\xBF"))
            brute = brute.sliced(3);
        if (!brute.isValidUtf8()) {
            Rejet({numero, QStringLiteral("texte UTF-8 invalide")});
            if (!entete)
                return;
            continue;
        }
        const QString ligne = QString::fromUtf8(brute);
        if (ligne.trimmed().isEmpty())
            continue;
        try {
            if (!entete)
                entete = LitEnteteCsv(ligne);
            else
                Article(numero, LitLigneCsv(ligne, *entete));
        } catch (const EErreur &e) {
            Rejet({numero, e.Message});
            if (!entete)
                return;
        }
    }
    if (!entete)
        Rejet({1, QStringLiteral("fichier vide : la ligne d'en-tête manque")});
}

TAnalyseCsv AnalyseCsv(const QByteArray &Contenu)
{
    TAnalyseCsv resultat;
    QBuffer tampon;
    tampon.setData(Contenu);
    tampon.open(QIODevice::ReadOnly);
    ParcourtCsv(
        tampon, [&](int, const TLigneArticle &a) { resultat.Articles.push_back(a); },
        [&](const TRejet &r) { resultat.Rejets.push_back(r); });
    return resultat;
}

void CreeBase(const QString &CheminBase)
{
    TBase base = OuvreBase(CheminBase, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    Execute(base.get(), SqlSchemaArticle, QStringLiteral("Impossible de créer la table ARTICLE"));
}

struct TEcritureArticles::TEtat {
    TBase Base;
    TRequete Insertion;
    TRequete ChercheRang;
    sqlite3_int64 RangAvant = 0; // the highest rowid before this transaction
    // The line of each article written, in order: the article written n-th
    // has the rowid RangAvant + n.
    std::vector<int> Lignes;
    bool Valide = false;
};

TEcritureArticles::TEcritureArticles(const QString &CheminBase)
    : F(std::make_unique<TEtat>())
{
    F->Base = OuvreBase(CheminBase, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3 *base = F->Base.get();
    // A page cache larger than the default 2 MB (32 MB) keeps the key's index pages
    // of a large import in memory.
    Execute(base, "PRAGMA cache_size = -32768", QStringLiteral("Impossible de régler la base"));
    Execute(base, "BEGIN IMMEDIATE", QStringLiteral("Impossible de commencer l'écriture"));
    Execute(base, SqlSchemaArticle, QStringLiteral("Impossible de créer la table ARTICLE"));
    TRequete rang = Prepare(base, "SELECT coalesce(max(rowid), 0) FROM ARTICLE");
    if (sqlite3_step(rang.get()) != SQLITE_ROW)
        throw EErreur(QStringLiteral("La base des articles est illisible : %1").arg(Raison(base)));
    F->RangAvant = sqlite3_column_int64(rang.get(), 0);
    // Every row this transaction writes gets the next rowid past RangAvant,
    // an article already filed is replaced whole and moved there too: a row
    // at or below RangAvant was filed before, one above it was written by this
    // transaction, which the WHERE clause leaves alone (a code given twice).
    F->Insertion = Prepare(base, "INSERT INTO ARTICLE (rowid, CODEEAN, CODEINTERNE, LIBELLE, PVTTC, PROMODU, PROMOAU, PROMOTTC) "
                                 "VALUES (?8, ?1, ?2, ?3, ?4, ?5, ?6, ?7) "
                                 "ON CONFLICT (CODEEAN) DO UPDATE SET rowid = ?8, CODEINTERNE = ?2, LIBELLE = ?3, PVTTC = ?4, "
                                 "PROMODU = ?5, PROMOAU = ?6, PROMOTTC = ?7 WHERE ARTICLE.rowid <= ?9");
    sqlite3_bind_int64(F->Insertion.get(), 9, F->RangAvant);
    F->ChercheRang = Prepare(base, "SELECT rowid FROM ARTICLE WHERE CODEEAN = ?1");
}

TEcritureArticles::~TEcritureArticles()
{
    if (!F->Valide && F->Base) {
        F->Insertion.reset();
        F->ChercheRang.reset();
        sqlite3_exec(F->Base.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

std::optional<int> TEcritureArticles::Ecrit(const TLigneArticle &a, int Ligne)
{
    sqlite3 *base = F->Base.get();
    sqlite3_stmt *r = F->Insertion.get();
    LieTexte(r, 1, a.CodeEAN);
    LieTexte(r, 2, a.CodeInterne);
    LieTexte(r, 3, a.Libelle);
    LieReel(r, 4, a.PVTTC);
    LieTexte(r, 5, a.PromoDu);
    LieTexte(r, 6, a.PromoAu);
    LieReel(r, 7, a.PromoTTC);
    sqlite3_bind_int64(r, 8, F->RangAvant + static_cast<sqlite3_int64>(F->Lignes.size()) + 1);
    const int rc = sqlite3_step(r);
    sqlite3_reset(r);
    if (rc != SQLITE_DONE)
        throw EErreur(QStringLiteral("Impossible d'écrire l'article %1 : %2").arg(a.CodeEAN, Raison(base)));
    if (sqlite3_changes(base) == 1) {
        F->Lignes.push_back(Ligne);
        return std::nullopt;
    }
    sqlite3_stmt *q = F->ChercheRang.get();
    LieTexte(q, 1, a.CodeEAN);
    const sqlite3_int64 rang = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int64(q, 0) - F->RangAvant : 0;
    sqlite3_reset(q);
    if (rang < 1 || rang > static_cast<sqlite3_int64>(F->Lignes.size()))
        throw EErreur(QStringLiteral("Impossible d'écrire l'article %1 : %2").arg(a.CodeEAN, Raison(base)));
    return F->Lignes[static_cast<std::size_t>(rang - 1)];
}

void TEcritureArticles::Valide()
{
    F->Insertion.reset();
    F->ChercheRang.reset();
    Execute(F->Base.get(), "COMMIT", QStringLiteral("Impossible de valider l'écriture"));
    F->Valide = true;
}

void EcritArticles(const QString &CheminBase, const std::vector<TLigneArticle> &Articles)
{
    TEcritureArticles ecriture(CheminBase);
    int ligne = 0;
    for (const TLigneArticle &a : Articles)
        if (ecriture.Ecrit(a, ++ligne))
            throw EErreur(QStringLiteral("Code EAN %1 donné deux fois").arg(a.CodeEAN));
    ecriture.Valide();
}

int ImporteFichier(const QString &CheminBase, const QString &CheminCsv, const TSuiviImport &Suivi)
{
    QFile fichier(CheminCsv);
    if (!fichier.open(QIODevice::ReadOnly))
        throw EErreur(QStringLiteral("Impossible de lire \"%1\" : %2").arg(QDir::toNativeSeparators(CheminCsv), fichier.errorString()));
    const qint64 taille = fichier.size();

    // A base that this import creates goes again when the import fails.
    struct TBaseCreee {
        QString Chemin;
        bool Garde = false;
        ~TBaseCreee()
        {
            if (!Chemin.isEmpty() && !Garde)
                QFile::remove(Chemin);
        }
    } baseCreee{QFileInfo::exists(CheminBase) ? QString() : CheminBase};
    std::optional<TEcritureArticles> ecriture(std::in_place, CheminBase);
    int ecrits = 0;
    int rejets = 0;
    QString liste;
    const auto rejette = [&](const TRejet &r) {
        ++rejets;
        if (Suivi.Rejet)
            Suivi.Rejet(r);
        else
            liste += QStringLiteral("\n  ligne %1 : %2").arg(r.Ligne).arg(r.Raison);
    };
    int derniereLigne = 0;
    ParcourtCsv(
        fichier,
        [&](int Ligne, const TLigneArticle &a) {
            if (const std::optional<int> premiere = ecriture->Ecrit(a, Ligne))
                rejette({Ligne, QStringLiteral("code EAN %1 déjà donné ligne %2").arg(a.CodeEAN).arg(*premiere)});
            else
                ++ecrits;
            if (Suivi.Progression && Ligne - derniereLigne >= 20000) {
                derniereLigne = Ligne;
                Suivi.Progression(fichier.pos(), taille, Ligne);
            }
        },
        rejette);
    if (fichier.error() != QFileDevice::NoError)
        throw EErreur(QStringLiteral("Impossible de lire \"%1\" : %2").arg(QDir::toNativeSeparators(CheminCsv), fichier.errorString()));
    if (rejets > 0) {
        ecriture.reset(); // rolled back and closed before the file may go
        throw EErreur(QStringLiteral("%1 ligne(s) rejetée(s) dans \"%2\", rien n'a été importé%3")
                          .arg(rejets)
                          .arg(QDir::toNativeSeparators(CheminCsv), liste.isEmpty() ? QString() : QLatin1String(" :") + liste));
    }
    ecriture->Valide();
    baseCreee.Garde = true;
    if (Suivi.Progression)
        Suivi.Progression(taille, taille, derniereLigne);
    return ecrits;
}

namespace
{
// A field as the import reads it back: in quotes when it holds ";" or a
// quote, or begins or ends with a blank.
QString ChampCsv(const QString &Texte)
{
    const bool guillemets = Texte.contains(QLatin1Char(';')) || Texte.contains(QLatin1Char('"'))
        || (!Texte.isEmpty() && (Texte.front().isSpace() || Texte.back().isSpace()));
    if (!guillemets)
        return Texte;
    QString t = Texte;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// The shortest decimal text that reads back as the same number.
QString NombreCsv(double Valeur)
{
    char tampon[400];
    const auto [fin, erreur] = std::to_chars(tampon, tampon + sizeof tampon, Valeur, std::chars_format::fixed);
    return erreur == std::errc() ? QString::fromLatin1(tampon, fin - tampon) : QString::number(Valeur, 'g', 17);
}

// A price column: nothing for NULL, EErreur for a value that is not a number.
std::optional<double> ColonnePrix(sqlite3_stmt *Requete, int Colonne, const char *Nom)
{
    switch (sqlite3_column_type(Requete, Colonne)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_column_double(Requete, Colonne);
    default:
        throw EErreur(QStringLiteral("%1 n'est pas un nombre : \"%2\"").arg(QLatin1String(Nom), ColonneTexte(Requete, Colonne)));
    }
}

bool MemesArticles(const TLigneArticle &a, const TLigneArticle &b)
{
    return a.CodeEAN == b.CodeEAN && a.CodeInterne == b.CodeInterne && a.Libelle == b.Libelle && a.PVTTC == b.PVTTC
        && a.PromoDu == b.PromoDu && a.PromoAu == b.PromoAu && a.PromoTTC == b.PromoTTC;
}
} // namespace

int ExporteFichier(const QString &CheminBase, const QString &CheminCsv)
{
    if (!QFileInfo::exists(CheminBase))
        throw EErreur(QStringLiteral("La base des articles \"%1\" est introuvable").arg(QDir::toNativeSeparators(CheminBase)));
    TBase base = OuvreBase(CheminBase, SQLITE_OPEN_READONLY);
    TRequete requete = Prepare(base.get(), "SELECT CODEEAN, CODEINTERNE, LIBELLE, PVTTC, PROMODU, PROMOAU, PROMOTTC FROM ARTICLE ORDER BY CODEEAN");

    QSaveFile fichier(CheminCsv);
    if (!fichier.open(QIODevice::WriteOnly))
        throw EErreur(QStringLiteral("Impossible d'écrire \"%1\" : %2").arg(QDir::toNativeSeparators(CheminCsv), fichier.errorString()));
    QString entete;
    for (int k = 0; k < NombreColonnes; ++k)
        entete += (k ? QStringLiteral(";") : QString()) + QLatin1String(NomsColonnes[k]);
    const TEnteteCsv colonnes = LitEnteteCsv(entete);
    QByteArray tampon = entete.toUtf8() + '\n';
    QStringList refus;
    int ecrits = 0;
    int rc;
    while ((rc = sqlite3_step(requete.get())) == SQLITE_ROW) {
        sqlite3_stmt *r = requete.get();
        const QString code = ColonneTexte(r, 0);
        try {
            const TLigneArticle article{code,
                                        ColonneTexte(r, 1),
                                        ColonneTexte(r, 2),
                                        ColonnePrix(r, 3, "PVTTC"),
                                        ColonneTexte(r, 4),
                                        ColonneTexte(r, 5),
                                        ColonnePrix(r, 6, "PROMOTTC")};
            const QString ligne = ChampCsv(article.CodeEAN) + QLatin1Char(';') + ChampCsv(article.CodeInterne) + QLatin1Char(';')
                + ChampCsv(article.Libelle) + QLatin1Char(';')
                + (article.PVTTC ? NombreCsv(*article.PVTTC) : QString()) + QLatin1Char(';')
                + ChampCsv(article.PromoDu) + QLatin1Char(';') + ChampCsv(article.PromoAu) + QLatin1Char(';')
                + (article.PromoTTC ? NombreCsv(*article.PromoTTC) : QString());
            if (ligne.contains(QLatin1Char('\n')) || ligne.contains(QLatin1Char('\r')))
                throw EErreur(QStringLiteral("un texte contient un retour à la ligne"));
            // The line must read back as the very article: the import's own
            // checks decide.
            if (!MemesArticles(LitLigneCsv(ligne, colonnes), article))
                throw EErreur(QStringLiteral("l'import ne le relirait pas à l'identique"));
            tampon += ligne.toUtf8();
            tampon += '\n';
            ++ecrits;
        } catch (const EErreur &e) {
            refus << QStringLiteral("  article \"%1\" : %2").arg(code, e.Message);
        }
        if (tampon.size() >= (1 << 20)) {
            if (fichier.write(tampon) != tampon.size())
                break;
            tampon.clear();
        }
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw EErreur(QStringLiteral("Erreur de lecture de la base des articles : %1").arg(Raison(base.get())));
    if (!refus.isEmpty()) {
        fichier.cancelWriting();
        throw EErreur(QStringLiteral("%1 article(s) ne peuvent pas s'écrire au format d'import, aucun fichier n'a été écrit :\n")
                          .arg(refus.size())
                      + refus.join(QLatin1Char('\n')));
    }
    if (fichier.write(tampon) != tampon.size() || !fichier.commit())
        throw EErreur(QStringLiteral("Impossible d'écrire \"%1\" : %2").arg(QDir::toNativeSeparators(CheminCsv), fichier.errorString()));
    return ecrits;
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

int ExecuteOutilArticles(const QStringList &Arguments, QTextStream &Sortie, QTextStream &Erreurs, bool Progression)
{
    const QString commande = Arguments.value(0);
    if (commande == QLatin1String("--aide") || commande == QLatin1String("-h") || commande == QLatin1String("--help")) {
        Sortie << Aide();
        return 0;
    }
    if (commande == QLatin1String("--version")) {
        Sortie << QStringLiteral("tarivue-articles %1\n").arg(QLatin1String(VersionQuillon));
        return 0;
    }
    const bool usageValide = (commande == QLatin1String("cree") && Arguments.size() == 2)
        || (commande == QLatin1String("importe") && Arguments.size() == 3)
        || (commande == QLatin1String("exporte") && Arguments.size() == 3)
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
            // The progress line is rewritten in place; a rejected line clears
            // it first.
            const QString effaceLigne = QStringLiteral("\r\x1b[K");
            bool titre = false;
            TSuiviImport suivi;
            suivi.Rejet = [&](const TRejet &r) {
                if (Progression)
                    Erreurs << effaceLigne;
                if (!titre)
                    Erreurs << QStringLiteral("Lignes rejetées dans \"%1\" :\n").arg(QDir::toNativeSeparators(Arguments[2]));
                titre = true;
                Erreurs << QStringLiteral("  ligne %1 : %2\n").arg(r.Ligne).arg(r.Raison);
            };
            if (Progression)
                suivi.Progression = [&](qint64 Lus, qint64 Taille, int Lignes) {
                    Erreurs << effaceLigne
                            << QStringLiteral("Import : %1 %, %2 lignes lues").arg(Taille > 0 ? Lus * 100 / Taille : 100).arg(Lignes);
                    Erreurs.flush();
                };
            try {
                const int n = ImporteFichier(base, Arguments[2], suivi);
                if (Progression)
                    Erreurs << effaceLigne;
                Erreurs.flush();
                Sortie << QStringLiteral("%1 article(s) importé(s) dans %2\n").arg(n).arg(QDir::toNativeSeparators(base));
            } catch (const EErreur &) {
                if (Progression)
                    Erreurs << effaceLigne;
                throw;
            }
        } else if (commande == QLatin1String("exporte")) {
            const int n = ExporteFichier(base, Arguments[2]);
            Sortie << QStringLiteral("%1 article(s) exporté(s) dans %2\n").arg(n).arg(QDir::toNativeSeparators(Arguments[2]));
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
