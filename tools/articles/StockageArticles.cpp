#include "StockageArticles.h"

#include "Erreur.h"
#include "UDataModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

namespace
{
struct TFermeBase {
    void operator()(sqlite3 *Base) const { sqlite3_close_v2(Base); }
};
struct TFinaliseRequete {
    void operator()(sqlite3_stmt *Requete) const { sqlite3_finalize(Requete); }
};
using TBase = std::unique_ptr<sqlite3, TFermeBase>;
using TRequete = std::unique_ptr<sqlite3_stmt, TFinaliseRequete>;

// Why the last call on the base failed, for the person running the tool: a
// file that is not a SQLite base, a damaged one, or a table ARTICLE without
// the suite's columns said so in French, the rest as RaisonSQLite says it.
QString RaisonBase(sqlite3 *Base, const QString &Chemin = QString())
{
    const int code = Base != nullptr ? sqlite3_errcode(Base) & 0xFF : SQLITE_OK;
    if (code == SQLITE_NOTADB)
        return QStringLiteral("ce fichier n'est pas une base SQLite (ni donc une base des articles) : vérifiez le chemin donné");
    if (code == SQLITE_CORRUPT)
        return QStringLiteral("la base est endommagée (%1) : restaurez-la depuis une sauvegarde, ou recréez-la par un import complet")
            .arg(QString::fromUtf8(sqlite3_errmsg(Base)));
    const QString message = Base != nullptr ? QString::fromUtf8(sqlite3_errmsg(Base)) : QString();
    static const QLatin1String colonneAbsente("no such column: ");
    if (code == SQLITE_ERROR && message.startsWith(colonneAbsente))
        return QStringLiteral("la table ARTICLE de cette base n'a pas la colonne %1 : ce n'est pas une table des articles de la suite")
            .arg(message.sliced(colonneAbsente.size()));
    return RaisonSQLite(Base, Chemin);
}

constexpr const char *ColonnesArticle = "SELECT CODEEAN, CODEINTERNE, LIBELLE, PVTTC, PROMODU, PROMOAU, PROMOTTC FROM ARTICLE ";

TBase Connecte(const QString &Chemin, int Drapeaux)
{
    sqlite3 *brute = nullptr;
    const QByteArray chemin = QFile::encodeName(Chemin);
    const int rc = sqlite3_open_v2(chemin.constData(), &brute, Drapeaux, nullptr);
    TBase base(brute);
    if (rc != SQLITE_OK)
        throw EErreur(QStringLiteral("Impossible d'ouvrir la base \"%1\" : %2").arg(QDir::toNativeSeparators(Chemin), RaisonBase(base.get(), Chemin)));
    // The controller or another program may be reading: wait for them.
    sqlite3_busy_timeout(base.get(), 5000);
    return base;
}

// Opens the base; a reading connection first has a journal left by a killed
// writer played back, which it could not do itself.
TBase OuvreBase(const QString &Chemin, int Drapeaux)
{
    TBase base = Connecte(Chemin, Drapeaux);
    if ((Drapeaux & SQLITE_OPEN_READONLY) != 0 && sqlite3_exec(base.get(), "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK
        && sqlite3_extended_errcode(base.get()) == SQLITE_READONLY_ROLLBACK) {
        base.reset();
        AnnuleEcritureInterrompue(Chemin);
        base = Connecte(Chemin, Drapeaux);
    }
    return base;
}

void Execute(sqlite3 *Base, const char *Sql, const QString &Quoi)
{
    if (sqlite3_exec(Base, Sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw EErreur(QStringLiteral("%1 : %2").arg(Quoi, RaisonBase(Base)));
}

TRequete Prepare(sqlite3 *Base, const char *Sql)
{
    sqlite3_stmt *brute = nullptr;
    if (sqlite3_prepare_v2(Base, Sql, -1, &brute, nullptr) != SQLITE_OK)
        throw EErreur(QStringLiteral("La base des articles est illisible : %1").arg(RaisonBase(Base)));
    return TRequete(brute);
}

// Write-ahead-log mode, kept in the file: a reader is never held up by a
// writer and sees each transaction whole or not at all; a writer killed in
// the middle leaves frames that no reader takes (no journal to play back).
// The log files stay beside the base after the last connection, so that the
// controller, which reads only, never needs to create them.
void PasseEnWal(sqlite3 *Base, const QString &Chemin)
{
    int persistant = 1;
    sqlite3_file_control(Base, "main", SQLITE_FCNTL_PERSIST_WAL, &persistant);
    TRequete mode = Prepare(Base, "PRAGMA journal_mode = WAL");
    const bool wal = sqlite3_step(mode.get()) == SQLITE_ROW
        && QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(mode.get(), 0))) == QByteArrayView("wal");
    if (!wal)
        throw EErreur(QStringLiteral("Impossible de mettre la base \"%1\" en journal d'écriture anticipée (WAL) : %2")
                          .arg(QDir::toNativeSeparators(Chemin), RaisonBase(Base)));
}

// Binds `Texte` as UTF-8 held in `Octets`, which must outlive the statement's
// next step (no copy by SQLite).
void LieTexte(sqlite3_stmt *Requete, int Indice, const QString &Texte, QByteArray &Octets)
{
    if (Texte.isEmpty()) {
        sqlite3_bind_null(Requete, Indice);
        return;
    }
    Octets = Texte.toUtf8();
    sqlite3_bind_text(Requete, Indice, Octets.constData(), static_cast<int>(Octets.size()), SQLITE_STATIC);
}

void LieReel(sqlite3_stmt *Requete, int Indice, std::optional<double> Valeur)
{
    if (Valeur)
        sqlite3_bind_double(Requete, Indice, *Valeur);
    else
        sqlite3_bind_null(Requete, Indice);
}

// A text column; `Defaut` receives why it cannot be given as stored.
QString ColonneTexte(sqlite3_stmt *Requete, int Colonne, QString *Defaut = nullptr)
{
    const auto *texte = reinterpret_cast<const char *>(sqlite3_column_text(Requete, Colonne));
    if (texte == nullptr)
        return QString();
    const QByteArrayView octets(texte, sqlite3_column_bytes(Requete, Colonne));
    if (Defaut != nullptr && Defaut->isEmpty() && !octets.isValidUtf8())
        *Defaut = QStringLiteral("%1 n'est pas un texte UTF-8 valide").arg(QString::fromUtf8(sqlite3_column_name(Requete, Colonne)));
    return QString::fromUtf8(octets);
}

// A price column: nothing for NULL; a value that is not a number is told in
// `Defaut`.
std::optional<double> ColonnePrix(sqlite3_stmt *Requete, int Colonne, QString *Defaut = nullptr)
{
    switch (sqlite3_column_type(Requete, Colonne)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_column_double(Requete, Colonne);
    default:
        if (Defaut != nullptr && Defaut->isEmpty())
            *Defaut = QStringLiteral("%1 n'est pas un nombre : \"%2\"")
                          .arg(QString::fromUtf8(sqlite3_column_name(Requete, Colonne)), Lisible(ColonneTexte(Requete, Colonne)));
        return std::nullopt;
    }
}

TLigneArticle Rangee(sqlite3_stmt *r, QString *Defaut = nullptr)
{
    return TLigneArticle{ColonneTexte(r, 0, Defaut), ColonneTexte(r, 1, Defaut), ColonneTexte(r, 2, Defaut), ColonnePrix(r, 3, Defaut),
                         ColonneTexte(r, 4, Defaut), ColonneTexte(r, 5, Defaut), ColonnePrix(r, 6, Defaut)};
}

void VerifieExistence(const QString &CheminBase)
{
    if (!QFileInfo::exists(CheminBase))
        throw EErreur(QStringLiteral("La base des articles \"%1\" est introuvable").arg(QDir::toNativeSeparators(CheminBase)));
}
} // namespace

void CreeBase(const QString &CheminBase)
{
    TBase base = OuvreBase(CheminBase, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    Execute(base.get(), SqlSchemaArticle, QStringLiteral("Impossible de créer la table ARTICLE"));
    PasseEnWal(base.get(), CheminBase);
}

struct TEcritureArticles::TEtat {
    QString Chemin;
    TBase Base;
    TRequete Cherche;            // rowid and whether the named columns hold the same values
    TRequete Insertion;          // a new article
    TRequete MiseAJour;          // the named columns of an article filed before
    bool Nouvelle = false;       // the base did not exist: in WAL mode once committed
    sqlite3_int64 RangAvant = 0; // the highest rowid before this transaction
    // The line of each article written, in order: the article written n-th
    // has the rowid RangAvant + n.
    std::vector<int> Lignes;
    TBilanEcriture Bilan;
    bool Valide = false;

    void Finalise()
    {
        Cherche.reset();
        Insertion.reset();
        MiseAJour.reset();
    }
};

namespace
{
// The table's columns as the statements bind them: ?1 to ?7 in table order.
const char *const NomsColonnesTable[TEnteteCsv::NombreColonnes] = {"CODEEAN", "CODEINTERNE", "LIBELLE", "PVTTC", "PROMODU", "PROMOAU", "PROMOTTC"};
} // namespace

TEcritureArticles::TEcritureArticles(const QString &CheminBase)
    : F(std::make_unique<TEtat>())
{
    F->Chemin = CheminBase;
    F->Nouvelle = !QFileInfo::exists(CheminBase);
    // A log, its index or a rollback journal beside a base that is not there
    // belong to a deleted file (a back office may still hold it open): a new
    // base opened with them would be read through another file's pages.
    if (F->Nouvelle)
        for (const char *suffixe : {"-wal", "-shm", "-journal"})
            QFile::remove(CheminBase + QLatin1String(suffixe));
    // One thread uses the connection: no locking of SQLite's own.
    F->Base = OuvreBase(CheminBase, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    sqlite3 *base = F->Base.get();
    // A base being created has no reader yet: it is written with a rollback
    // journal, which writes each page once, and goes to WAL mode at the end.
    if (!F->Nouvelle)
        PasseEnWal(base, CheminBase);
    // A page cache larger than the default 2 MB (32 MB) keeps the key's index pages
    // of a large import in memory.
    Execute(base, "PRAGMA cache_size = -32768", QStringLiteral("Impossible de régler la base"));
    Execute(base, "BEGIN IMMEDIATE", QStringLiteral("Impossible de commencer l'écriture"));
    Execute(base, SqlSchemaArticle, QStringLiteral("Impossible de créer la table ARTICLE"));
    TRequete rang = Prepare(base, "SELECT coalesce(max(rowid), 0) FROM ARTICLE");
    if (sqlite3_step(rang.get()) != SQLITE_ROW)
        throw EErreur(QStringLiteral("La base des articles est illisible : %1").arg(RaisonBase(base)));
    F->RangAvant = sqlite3_column_int64(rang.get(), 0);
    // Every row this transaction writes gets the next rowid past RangAvant,
    // an article already filed is moved there too: a row at or below
    // RangAvant was filed before, one above it was written by this
    // transaction (a code given twice), and what is left at or below it at
    // the end is what the transaction did not write.
    F->Insertion = Prepare(base, "INSERT INTO ARTICLE (rowid, CODEEAN, CODEINTERNE, LIBELLE, PVTTC, PROMODU, PROMOAU, PROMOTTC) "
                                 "VALUES (?8, ?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    Colonnes(LitEnteteCsv(QString::fromLatin1(EnteteCsvComplet)));
}

TEcritureArticles::~TEcritureArticles()
{
    if (!F->Valide && F->Base) {
        F->Finalise();
        sqlite3_exec(F->Base.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void TEcritureArticles::Colonnes(const TEnteteCsv &Entete)
{
    QByteArray egal = "1";
    QByteArray ensemble = "rowid = ?8";
    for (int c = TEnteteCsv::CODEINTERNE; c < TEnteteCsv::NombreColonnes; ++c) {
        if (!Entete.Nomme(static_cast<TEnteteCsv::Colonne>(c)))
            continue;
        const QByteArray nom = NomsColonnesTable[c];
        const QByteArray parametre = "?" + QByteArray::number(c + 1);
        egal += " AND " + nom + " IS " + parametre;
        ensemble += ", " + nom + " = " + parametre;
    }
    F->Cherche = Prepare(F->Base.get(), "SELECT rowid, " + egal + " FROM ARTICLE WHERE CODEEAN = ?1");
    F->MiseAJour = Prepare(F->Base.get(), "UPDATE ARTICLE SET " + ensemble + " WHERE rowid = ?9");
}

std::optional<int> TEcritureArticles::Ecrit(const TLigneArticle &a, int Ligne)
{
    sqlite3 *base = F->Base.get();
    QByteArray octets[5];
    // Each text converted once, bound to both statements.
    const QString *textes[5] = {&a.CodeEAN, &a.CodeInterne, &a.Libelle, &a.PromoDu, &a.PromoAu};
    for (int k = 0; k < 5; ++k)
        octets[k] = textes[k]->toUtf8();
    const auto lie = [&](sqlite3_stmt *r) {
        const auto texte = [&](int Indice, const QByteArray &Octets) {
            if (Octets.isEmpty())
                sqlite3_bind_null(r, Indice);
            else
                sqlite3_bind_text(r, Indice, Octets.constData(), static_cast<int>(Octets.size()), SQLITE_STATIC);
        };
        texte(1, octets[0]);
        texte(2, octets[1]);
        texte(3, octets[2]);
        LieReel(r, 4, a.PVTTC);
        texte(5, octets[3]);
        texte(6, octets[4]);
        LieReel(r, 7, a.PromoTTC);
    };
    const auto echec = [&] { return EErreur(QStringLiteral("Impossible d'écrire l'article %1 : %2").arg(a.CodeEAN, RaisonBase(base, F->Chemin))); };

    if (F->RangAvant == 0) {
        // An empty table (a base being created): every article is new, and a
        // conflict can only be a code given twice, found below.
        sqlite3_stmt *r = F->Insertion.get();
        lie(r);
        sqlite3_bind_int64(r, 8, static_cast<sqlite3_int64>(F->Lignes.size()) + 1);
        const int rc = sqlite3_step(r);
        const int code = sqlite3_extended_errcode(base);
        sqlite3_reset(r);
        if (rc == SQLITE_DONE) {
            F->Lignes.push_back(Ligne);
            ++F->Bilan.Crees;
            return std::nullopt;
        }
        if (code != SQLITE_CONSTRAINT_PRIMARYKEY && code != SQLITE_CONSTRAINT_UNIQUE)
            throw echec();
    }
    sqlite3_stmt *q = F->Cherche.get();
    lie(q);
    const int trouve = sqlite3_step(q);
    const sqlite3_int64 rang = trouve == SQLITE_ROW ? sqlite3_column_int64(q, 0) : 0;
    const bool egal = trouve == SQLITE_ROW && sqlite3_column_int(q, 1) != 0;
    sqlite3_reset(q);
    if (trouve != SQLITE_ROW && trouve != SQLITE_DONE)
        throw echec();
    if (rang > F->RangAvant) {
        if (rang - F->RangAvant > static_cast<sqlite3_int64>(F->Lignes.size()))
            throw echec();
        return F->Lignes[static_cast<std::size_t>(rang - F->RangAvant - 1)];
    }
    sqlite3_stmt *r = trouve == SQLITE_ROW ? F->MiseAJour.get() : F->Insertion.get();
    lie(r);
    sqlite3_bind_int64(r, 8, F->RangAvant + static_cast<sqlite3_int64>(F->Lignes.size()) + 1);
    sqlite3_bind_int64(r, 9, rang);
    const int rc = sqlite3_step(r);
    sqlite3_reset(r);
    if (rc != SQLITE_DONE || sqlite3_changes(base) != 1)
        throw echec();
    F->Lignes.push_back(Ligne);
    if (trouve != SQLITE_ROW)
        ++F->Bilan.Crees;
    else if (egal)
        ++F->Bilan.Inchanges;
    else
        ++F->Bilan.Modifies;
    return std::nullopt;
}

bool TEcritureArticles::Supprime(const QString &CodeEAN)
{
    sqlite3 *base = F->Base.get();
    TRequete r = Prepare(base, "DELETE FROM ARTICLE WHERE CODEEAN = ?1");
    QByteArray octets;
    LieTexte(r.get(), 1, CodeEAN, octets);
    if (sqlite3_step(r.get()) != SQLITE_DONE)
        throw EErreur(QStringLiteral("Impossible de supprimer l'article %1 : %2").arg(Lisible(CodeEAN), RaisonBase(base, F->Chemin)));
    const int n = sqlite3_changes(base);
    F->Bilan.Supprimes += n;
    return n > 0;
}

int TEcritureArticles::SupprimeAbsents()
{
    sqlite3 *base = F->Base.get();
    TRequete r = Prepare(base, "DELETE FROM ARTICLE WHERE rowid <= ?1");
    sqlite3_bind_int64(r.get(), 1, F->RangAvant);
    if (sqlite3_step(r.get()) != SQLITE_DONE)
        throw EErreur(QStringLiteral("Impossible de supprimer les articles absents du fichier : %1").arg(RaisonBase(base, F->Chemin)));
    const int n = sqlite3_changes(base);
    F->Bilan.Supprimes += n;
    return n;
}

const TBilanEcriture &TEcritureArticles::Bilan() const
{
    return F->Bilan;
}

void TEcritureArticles::Valide()
{
    sqlite3 *base = F->Base.get();
    F->Finalise();
    Execute(base, "COMMIT", QStringLiteral("Impossible de valider l'écriture"));
    F->Valide = true;
    if (F->Nouvelle) {
        PasseEnWal(base, F->Chemin);
    } else {
        // The log now holds every page the import changed: copied into the
        // base and emptied at once rather than left to grow the disk. A
        // reader still on an older snapshot makes it wait (never the other
        // way round); what is left is copied by the next writer.
        sqlite3_exec(base, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
}

void EcritArticles(const QString &CheminBase, const std::vector<TLigneArticle> &Articles)
{
    TEcritureArticles ecriture(CheminBase);
    int ligne = 0;
    for (const TLigneArticle &a : Articles)
        if (ecriture.Ecrit(a, ++ligne))
            throw EErreur(QStringLiteral("Code EAN %1 donné deux fois").arg(Lisible(a.CodeEAN)));
    ecriture.Valide();
}

int SupprimeArticles(const QString &CheminBase, const QStringList &Codes)
{
    VerifieExistence(CheminBase);
    TEcritureArticles ecriture(CheminBase);
    QStringList absents;
    QSet<QString> vus;
    for (const QString &code : Codes) {
        if (vus.contains(code))
            continue;
        vus.insert(code);
        if (!ecriture.Supprime(code))
            absents << QStringLiteral("\"%1\"").arg(Lisible(code));
    }
    if (!absents.isEmpty())
        throw EErreur(QStringLiteral("Aucun article sous le(s) code(s) EAN %1 : rien n'a été supprimé").arg(absents.join(QStringLiteral(", "))));
    ecriture.Valide();
    return ecriture.Bilan().Supprimes;
}

namespace
{
std::optional<TLigneArticle> LitUnArticle(const QString &CheminBase, const char *Condition, const QString &Code)
{
    VerifieExistence(CheminBase);
    TBase base = OuvreBase(CheminBase, SQLITE_OPEN_READONLY);
    TRequete requete = Prepare(base.get(), (QByteArray(ColonnesArticle) + Condition).constData());
    QByteArray octets;
    LieTexte(requete.get(), 1, Code, octets);
    const int rc = sqlite3_step(requete.get());
    if (rc == SQLITE_ROW)
        return Rangee(requete.get());
    if (rc != SQLITE_DONE)
        throw EErreur(QStringLiteral("Erreur de lecture de la base des articles : %1").arg(RaisonBase(base.get(), CheminBase)));
    return std::nullopt;
}
} // namespace

std::optional<TLigneArticle> LitArticleParEAN(const QString &CheminBase, const QString &Code)
{
    return LitUnArticle(CheminBase, "WHERE CODEEAN = ?1", Code);
}

std::optional<TLigneArticle> LitArticleParCodeInterne(const QString &CheminBase, const QString &Code)
{
    return LitUnArticle(CheminBase, "WHERE CODEINTERNE = ?1 ORDER BY CODEEAN LIMIT 1", Code);
}

std::optional<TLigneArticle> LitArticle(const QString &CheminBase, const QString &Code)
{
    std::optional<TLigneArticle> article = LitArticleParEAN(CheminBase, Code);
    return article ? article : LitArticleParCodeInterne(CheminBase, Code);
}

void ParcourtArticles(const QString &CheminBase, const std::function<void(const TLigneArticle &, const QString &)> &Rangees)
{
    VerifieExistence(CheminBase);
    TBase base = OuvreBase(CheminBase, SQLITE_OPEN_READONLY);
    TRequete requete = Prepare(base.get(), (QByteArray(ColonnesArticle) + "ORDER BY CODEEAN").constData());
    int rc;
    while ((rc = sqlite3_step(requete.get())) == SQLITE_ROW) {
        QString defaut;
        const TLigneArticle article = Rangee(requete.get(), &defaut);
        Rangees(article, defaut);
    }
    if (rc != SQLITE_DONE)
        throw EErreur(QStringLiteral("Erreur de lecture de la base des articles : %1").arg(RaisonBase(base.get(), CheminBase)));
}
