#include "UDataModule.h"

#include "AccesFichiers.h"
#include "Erreur.h"
#include "Historique.h"
#include "Recherche.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace
{
// What tells one state of a file from another without reading it: a file
// renamed over it, written, grown or created has another.
struct TEmpreinte {
    bool Existe = false;
    dev_t Peripherique = 0;
    ino_t Inode = 0;
    off_t Taille = 0;
    timespec Modification{};

    static TEmpreinte De(const QString &Chemin)
    {
        TEmpreinte e;
        struct stat etat {};
        if (::stat(QFile::encodeName(Chemin).constData(), &etat) != 0)
            return e;
        e.Existe = true;
        e.Peripherique = etat.st_dev;
        e.Inode = etat.st_ino;
        e.Taille = etat.st_size;
        e.Modification = etat.st_mtim;
        return e;
    }

    bool operator==(const TEmpreinte &Autre) const
    {
        return Existe == Autre.Existe && Peripherique == Autre.Peripherique && Inode == Autre.Inode && Taille == Autre.Taille
            && Modification.tv_sec == Autre.Modification.tv_sec && Modification.tv_nsec == Autre.Modification.tv_nsec;
    }
};

// True when the file's header says write-ahead-log mode (read and write
// versions 2).
bool EnModeWal(const QString &Chemin)
{
    QFile f(Chemin);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray entete = f.read(20);
    return entete.size() == 20 && entete.startsWith("SQLite format 3") && entete[18] == 2 && entete[19] == 2;
}

// Whether some process holds a lock on bytes [Debut, Fin] of the file now at
// `Chemin`, read from /proc/locks: never through a descriptor of this
// process, since closing one would drop every POSIX lock this process holds
// on the file, SQLite's own among them.
bool VerrouSur(const QString &Chemin, qint64 Debut, qint64 Fin)
{
    struct stat etat {};
    if (::stat(QFile::encodeName(Chemin).constData(), &etat) != 0)
        return false;
    QFile verrous(QStringLiteral("/proc/locks"));
    if (!verrous.open(QIODevice::ReadOnly))
        return false;
    // "1: POSIX  ADVISORY  READ 4666 08:01:1234 1073741826 1073742335", the
    // device in hexadecimal, the end "EOF" for a lock to the end of the file;
    // "1: -> POSIX ..." a process waiting for it.
    for (const QByteArray &ligne : verrous.readAll().split('\n')) {
        const QList<QByteArray> champs = ligne.simplified().split(' ');
        if (champs.size() < 8 || champs[1] == "->")
            continue;
        const QList<QByteArray> fichier = champs[5].split(':');
        bool lu = false;
        if (fichier.size() != 3 || fichier[2].toULongLong(&lu) != etat.st_ino || !lu
            || fichier[0].toUInt(nullptr, 16) != major(etat.st_dev) || fichier[1].toUInt(nullptr, 16) != minor(etat.st_dev))
            continue;
        const qint64 debut = champs[6].toLongLong();
        const qint64 fin = champs[7] == "EOF" ? std::numeric_limits<qint64>::max() : champs[7].toLongLong();
        if (debut <= Fin && fin >= Debut)
            return true;
    }
    return false;
}

// Columns: LIBELLE, PVTTC, PROMODU, PROMOAU, PROMOTTC.
constexpr const char *ColonnesArticle = "SELECT LIBELLE, PVTTC, PROMODU, PROMOAU, PROMOTTC FROM ARTICLE ";

class TMagasinSQLite final : public IMagasinArticles
{
public:
    TMagasinSQLite(QString chemin, int AttenteVerrouMs)
        : FChemin(std::move(chemin)), FAttenteVerrouMs(AttenteVerrouMs)
    {
    }

    ~TMagasinSQLite() override { FermeConnexion(); }

    void Ouvre() override
    {
        FActif = true;
        FermeConnexion();
        if (AccesFichiers::EtatChemin(FChemin) == AccesFichiers::Etat::Interdit)
            throw EErreur(QStringLiteral("La base des articles \"%1\" est illisible : %2").arg(FChemin, AccesFichiers::Obstacle(FChemin, false)));
        if (!QFileInfo::exists(FChemin))
            throw EErreur(QStringLiteral("La base des articles \"%1\" est introuvable").arg(FChemin));
        FJournalEtranger.clear();
        if (JournalDUnAutreFichier()) {
            try {
                RetireJournalDeLAncienne();
            } catch (const EErreur &e) {
                // No price of either file: every lookup says why (see
                // Actualise), as when the file is replaced while open.
                FJournalEtranger = e.Message;
                return;
            }
        }
        // Taken before the opening: a change made meanwhile is seen at the
        // next check.
        const TEmpreinte base = TEmpreinte::De(FChemin);
        const TEmpreinte journal = TEmpreinte::De(CheminJournal());
        OuvreConnexion(false);
        const int rc = sqlite3_exec(FBase, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
        const int code = rc == SQLITE_OK ? SQLITE_OK : sqlite3_extended_errcode(FBase);
        if (code == SQLITE_READONLY_ROLLBACK) {
            // A writer killed in the middle of a transaction in
            // rollback-journal mode left its journal, which this read-only
            // connection cannot play back: every read would fail until some
            // program opened the base read-write. That is done here, once.
            FermeConnexion();
            AnnuleEcritureInterrompue(FChemin);
            OuvreConnexion(false);
        } else if (((code & 0xFF) == SQLITE_READONLY || (code & 0xFF) == SQLITE_CANTOPEN) && EnModeWal(FChemin)
                   && (!journal.Existe || journal.Taille == 0)) {
            // A base in write-ahead-log mode whose log files are not there
            // (the last writer removed them) and cannot be created, in a
            // dossier this account can only read: the file alone holds every
            // committed page, and it is read as it stands, without the log's
            // index. Any write needs the log, so a writer that comes makes
            // the log appear or the file change: Actualise then opens the
            // base anew, the usual way.
            FermeConnexion();
            OuvreConnexion(true);
            FEmpreinteBase = base;
            FEmpreinteJournal = journal;
        }
        // Pages read through a memory map: a scan touches a few pages spread
        // over the whole file, and copying each one in costs more than the
        // search itself. Writes by other programs stay visible. Not without
        // locks: a writer could shorten the file under the map.
        if (!FSansIndex)
            sqlite3_exec(FBase, "PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
        try {
            FParEAN = Prepare(QByteArray(ColonnesArticle) + "WHERE CODEEAN = ?1");
            FParCodeInterne = Prepare(QByteArray(ColonnesArticle) + "WHERE CODEINTERNE = ?1 ORDER BY CODEEAN LIMIT 1");
            // A locked or damaged file is told at the start rather than at a
            // scan: the structure of the table and of its indexes is checked
            // page by page (about a third of a second for a million articles).
            VerifieStructure();
        } catch (...) {
            FermeConnexion();
            throw;
        }
        // A scan runs on the event loop: it never waits long on a lock. The
        // import writes in write-ahead-log mode, where readers are not held
        // up by a writer; the short wait only covers another program
        // writing in rollback-journal mode.
        sqlite3_busy_timeout(FBase, 20);
    }

    void Ferme() override
    {
        FActif = false;
        FermeConnexion();
    }

    bool Actualise() override
    {
        if (!FActif)
            return false;
        bool remplacee = true;
        if (FBase != nullptr) {
            if (FSansIndex) {
                // Read without the log's index: any change to the file or
                // to its log opens it anew.
                const TEmpreinte base = TEmpreinte::De(FChemin);
                if (base == FEmpreinteBase && TEmpreinte::De(CheminJournal()) == FEmpreinteJournal)
                    return false;
                remplacee = base.Inode != FEmpreinteBase.Inode || base.Peripherique != FEmpreinteBase.Peripherique;
            } else {
                // The engine compares the file now at the path with the one
                // it holds open (one stat): a file renamed over it or created
                // anew is another one. The old one stays open until then, so
                // its identity cannot be given to a new file meanwhile.
                int deplace = 0;
                if (sqlite3_file_control(FBase, "main", SQLITE_FCNTL_HAS_MOVED, &deplace) != SQLITE_OK || deplace == 0)
                    return false;
            }
            if (!QFileInfo::exists(FChemin))
                throw EBaseDisparue(QStringLiteral("La base des articles \"%1\" a disparu").arg(FChemin));
            if (remplacee)
                RetireJournalDeLAncienne();
        }
        Ouvre();
        if (FBase == nullptr && !FJournalEtranger.isEmpty())
            throw EErreur(FJournalEtranger);
        return remplacee;
    }

    bool EstOuvert() const override { return FBase != nullptr; }

    std::optional<qint64> NombreArticles() override
    {
        if (FBase == nullptr)
            return std::nullopt;
        sqlite3_stmt *requete = nullptr;
        if (sqlite3_prepare_v2(FBase, "SELECT count(*) FROM ARTICLE", -1, &requete, nullptr) != SQLITE_OK)
            return std::nullopt;
        std::optional<qint64> nombre;
        if (sqlite3_step(requete) == SQLITE_ROW)
            nombre = sqlite3_column_int64(requete, 0);
        sqlite3_finalize(requete);
        return nombre;
    }

    std::optional<TFicheArticle> ChercheParEAN(const QString &Code) override { return Cherche(FParEAN, Code); }

    std::optional<TFicheArticle> ChercheParCodeInterne(const QString &Code) override
    {
        return Cherche(FParCodeInterne, Code);
    }

private:
    QString CheminJournal() const { return FChemin + QStringLiteral("-wal"); }

    // The log beside a file renamed over the base, or created anew in its
    // place, is the old file's: a writer's transactions that were not yet
    // copied into it (this connection, open on it, kept them from being
    // copied when the writer closed). Read with the new file, its pages
    // would be taken for the new file's: a mix of two databases, prices
    // that are in neither. It is removed, with its index, before the new
    // file is opened; when it cannot be, the new file is not read.
    void RetireJournalDeLAncienne()
    {
        const QString journal = CheminJournal();
        const TEmpreinte etat = TEmpreinte::De(journal);
        if (!etat.Existe || etat.Taille == 0)
            return;
        if (::unlink(QFile::encodeName(journal).constData()) != 0 && errno != ENOENT) {
            const int erreur = errno;
            const QString raison = erreur == EACCES || erreur == EPERM ? QStringLiteral("permission refusée")
                : erreur == EROFS                                      ? QStringLiteral("système de fichiers en lecture seule")
                                                                       : QString::fromLocal8Bit(std::strerror(erreur));
            throw EErreur(QStringLiteral("La base des articles \"%1\" a été remplacée alors que son journal \"%2\" gardait des écritures de "
                                         "l'ancienne, qui ne peut pas être retiré (%3) : la nouvelle base n'est pas lue. Retirez ce "
                                         "journal, et publiez les prix avec tarivue-articles dans la base en service")
                              .arg(FChemin, journal, raison));
        }
        ::unlink(QFile::encodeName(FChemin + QStringLiteral("-shm")).constData());
    }

    // A non-empty log beside a file that nobody holds open while some
    // process holds the log's index (SQLite's locks on the "-shm": the byte
    // 128 that every open connection keeps, the read marks 120 to 127) is
    // the log of another file: a file renamed over the base, or created
    // anew in its place, while the controller was stopped and a reader
    // (a back office) kept the old one open. A connection in write-ahead-log
    // mode keeps its lock on the file it opened (the SHARED bytes from
    // 0x40000002) while it is open, so the log of a live writer has one on
    // the base. A log whose holders are all gone (a writer's crash) holds
    // committed prices and is played back as usual.
    bool JournalDUnAutreFichier() const
    {
        const TEmpreinte journal = TEmpreinte::De(CheminJournal());
        if (!journal.Existe || journal.Taille == 0)
            return false;
        return VerrouSur(FChemin + QStringLiteral("-shm"), 120, 128) && !VerrouSur(FChemin, 0, std::numeric_limits<qint64>::max());
    }

    // `SansIndex`: the file as it stands, without its log and the log's
    // index, and without locks (SQLite's "immutable"); Actualise watches the
    // file and its log instead.
    void OuvreConnexion(bool SansIndex)
    {
        QByteArray chemin = QFile::encodeName(FChemin);
        int options = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
        if (SansIndex) {
            chemin = "file:" + chemin.toPercentEncoding("/") + "?immutable=1";
            options |= SQLITE_OPEN_URI;
        }
        FSansIndex = SansIndex;
        const int rc = sqlite3_open_v2(chemin.constData(), &FBase, options, nullptr);
        if (rc != SQLITE_OK) {
            const QString raison = RaisonSQLite(FBase, FChemin);
            FermeConnexion();
            throw EErreur(QStringLiteral("Impossible d'ouvrir la base des articles \"%1\" : %2").arg(FChemin, raison));
        }
        // At the start, another program of the suite may be writing: wait
        // for it a moment rather than failing.
        sqlite3_busy_timeout(FBase, FAttenteVerrouMs);
    }

    void FermeConnexion()
    {
        sqlite3_finalize(FParEAN);
        sqlite3_finalize(FParCodeInterne);
        FParEAN = nullptr;
        FParCodeInterne = nullptr;
        if (FBase != nullptr)
            sqlite3_close_v2(FBase);
        FBase = nullptr;
    }

    bool Verrouillee() const
    {
        const int code = FBase ? sqlite3_errcode(FBase) & 0xFF : SQLITE_OK;
        return code == SQLITE_BUSY || code == SQLITE_LOCKED;
    }

    // The failure of the last call on the connection, as the exception it
    // calls for.
    [[noreturn]] void Echec(const QString &Quoi) const
    {
        if (Verrouillee())
            throw EBaseVerrouillee(QStringLiteral("La base des articles \"%1\" est verrouillée par un autre programme : %2").arg(FChemin, Raison()));
        throw EErreur(Quoi + Raison());
    }

    void VerifieStructure()
    {
        sqlite3_stmt *requete = Prepare("PRAGMA quick_check(ARTICLE)");
        QStringList defauts;
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(requete)) == SQLITE_ROW) {
            const QString ligne = Texte(requete, 0);
            if (ligne != QLatin1String("ok") && defauts.size() < 3)
                defauts << ligne;
        }
        if (rc != SQLITE_DONE) {
            const int code = sqlite3_errcode(FBase) & 0xFF;
            const QString raison = Raison();
            const bool verrouillee = Verrouillee();
            sqlite3_finalize(requete);
            if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
                throw EErreur(QStringLiteral("La base des articles \"%1\" est endommagée : %2").arg(FChemin, raison));
            if (verrouillee)
                throw EBaseVerrouillee(QStringLiteral("La base des articles \"%1\" est verrouillée par un autre programme : %2").arg(FChemin, raison));
            throw EErreur(QStringLiteral("La base des articles \"%1\" est illisible : %2").arg(FChemin, raison));
        }
        sqlite3_finalize(requete);
        if (!defauts.isEmpty())
            throw EErreur(QStringLiteral("La base des articles \"%1\" est endommagée : %2").arg(FChemin, defauts.join(QStringLiteral(" ; "))));
    }

    QString Raison() const { return RaisonSQLite(FBase, FChemin); }

    sqlite3_stmt *Prepare(const QByteArray &sql)
    {
        sqlite3_stmt *requete = nullptr;
        if (sqlite3_prepare_v3(FBase, sql.constData(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &requete, nullptr) != SQLITE_OK)
            Echec(QStringLiteral("La base des articles \"%1\" est illisible : ").arg(FChemin));
        return requete;
    }

    static double Reel(sqlite3_stmt *requete, int colonne)
    {
        return sqlite3_column_type(requete, colonne) == SQLITE_NULL ? 0.0 : sqlite3_column_double(requete, colonne);
    }

    static QString Texte(sqlite3_stmt *requete, int colonne)
    {
        const auto *texte = reinterpret_cast<const char *>(sqlite3_column_text(requete, colonne));
        return texte ? QString::fromUtf8(texte, sqlite3_column_bytes(requete, colonne)) : QString();
    }

    // A date is local ISO 8601 text; a number is taken as a date-time value
    // as it stands; NULL, empty or unreadable text reads as 0.
    static TDateTime Date(sqlite3_stmt *requete, int colonne)
    {
        switch (sqlite3_column_type(requete, colonne)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return sqlite3_column_double(requete, colonne);
        case SQLITE_TEXT:
            return DateHeure::DepuisIso(Texte(requete, colonne)).value_or(0.0);
        default:
            return 0.0;
        }
    }

    std::optional<TFicheArticle> Cherche(sqlite3_stmt *requete, const QString &Code)
    {
        if (requete == nullptr)
            throw EErreur(QStringLiteral("La table ARTICLE n'est pas ouverte"));
        const QByteArray cle = Code.toUtf8();
        // Reset before and after: no read transaction is held between two
        // scans, so the next one sees what other programs wrote meanwhile.
        sqlite3_reset(requete);
        sqlite3_bind_text(requete, 1, cle.constData(), static_cast<int>(cle.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(requete);
        std::optional<TFicheArticle> article;
        if (rc == SQLITE_ROW) {
            article = TFicheArticle{Texte(requete, 0), Reel(requete, 1), Date(requete, 2), Date(requete, 3), Reel(requete, 4)};
        } else if (rc != SQLITE_DONE) {
            const bool verrouillee = Verrouillee();
            const QString raison = Raison();
            sqlite3_reset(requete);
            sqlite3_clear_bindings(requete);
            if (verrouillee)
                throw EBaseVerrouillee(QStringLiteral("La base des articles \"%1\" est verrouillée par un autre programme : %2").arg(FChemin, raison));
            // The connection may be what fails (a journal left by a killed
            // writer, a file replaced or damaged underneath): the next scan
            // opens the base anew rather than failing forever.
            FermeConnexion();
            throw EErreur(QStringLiteral("Erreur de lecture de la base des articles : %1").arg(raison));
        }
        sqlite3_reset(requete);
        sqlite3_clear_bindings(requete);
        return article;
    }

    QString FChemin;
    int FAttenteVerrouMs;      // at the opening
    bool FActif = false;       // opened by Ouvre and not closed by Ferme since
    bool FSansIndex = false;   // read without the log's index (see OuvreConnexion)
    QString FJournalEtranger;  // why the base is not read: another file's log, which cannot be removed
    TEmpreinte FEmpreinteBase; // the file and its log when so opened
    TEmpreinte FEmpreinteJournal;
    sqlite3 *FBase = nullptr;
    sqlite3_stmt *FParEAN = nullptr;
    sqlite3_stmt *FParCodeInterne = nullptr;
};
} // namespace

namespace
{
// What keeps this account from reading the base, then from writing it: the
// file, or its journals, which the engine creates in its folder.
QString ObstacleBase(const QString &Chemin)
{
    if (Chemin.isEmpty())
        return {};
    QString obstacle = AccesFichiers::Obstacle(Chemin, false);
    for (const char *suffixe : {"", "-wal", "-shm", "-journal"}) {
        if (!obstacle.isEmpty())
            break;
        obstacle = AccesFichiers::Obstacle(Chemin + QLatin1String(suffixe), true);
    }
    return obstacle;
}
} // namespace

QString RaisonSQLite(sqlite3 *Base, const QString &Chemin)
{
    if (Base == nullptr)
        return QStringLiteral("mémoire insuffisante");
    const int code = sqlite3_errcode(Base) & 0xFF;
    const int erreur = sqlite3_system_errno(Base);
    const QString message = QString::fromUtf8(sqlite3_errmsg(Base));
    const int etendu = sqlite3_extended_errcode(Base);
    if (code == SQLITE_READONLY && etendu != SQLITE_READONLY_ROLLBACK && etendu != SQLITE_READONLY_RECOVERY && etendu != SQLITE_READONLY_DBMOVED) {
        // The engine opened read-only a file this account may not write.
        const QString obstacle = ObstacleBase(Chemin);
        return obstacle.isEmpty() ? QStringLiteral("la base est en lecture seule pour ce compte : vérifiez les droits de la base, "
                                                   "de ses journaux (-wal, -shm) et de son dossier")
                                  : QStringLiteral("la base est en lecture seule pour ce compte, %1").arg(obstacle);
    }
    if (erreur == 0 || (code != SQLITE_CANTOPEN && code != SQLITE_IOERR && code != SQLITE_FULL && code != SQLITE_PERM))
        return message;
    QString systeme;
    switch (erreur) {
    case EACCES:
    case EPERM: {
        const QString obstacle = ObstacleBase(Chemin);
        systeme = obstacle.isEmpty() ? AccesFichiers::RaisonSysteme(erreur) : obstacle;
        break;
    }
    case ENOENT: {
        const QString dossier = QFileInfo(Chemin).absolutePath();
        systeme = !Chemin.isEmpty() && !QFileInfo(dossier).isDir() ? QStringLiteral("le dossier \"%1\" n'existe pas").arg(QDir::toNativeSeparators(dossier))
                                                                   : QStringLiteral("fichier introuvable");
        break;
    }
    default:
        systeme = AccesFichiers::RaisonSysteme(erreur);
    }
    // "unable to open database file" says nothing the system's reason does not.
    return code == SQLITE_CANTOPEN ? systeme : QStringLiteral("%1 (%2)").arg(message, systeme);
}

void AnnuleEcritureInterrompue(const QString &CheminBase)
{
    sqlite3 *base = nullptr;
    const QByteArray chemin = QFile::encodeName(CheminBase);
    // Reading the schema makes the engine play the journal back.
    int rc = sqlite3_open_v2(chemin.constData(), &base, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(base, 2000);
        rc = sqlite3_exec(base, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    }
    const QString raison = rc == SQLITE_OK ? QString() : RaisonSQLite(base, CheminBase);
    sqlite3_close_v2(base);
    if (rc != SQLITE_OK)
        throw EErreur(QStringLiteral("La base des articles \"%1\" garde le journal d'une écriture interrompue, qui ne peut pas être annulée : %2")
                          .arg(QDir::toNativeSeparators(CheminBase), raison));
}

std::unique_ptr<IMagasinArticles> CreeMagasinSQLite(const QString &CheminBase, int AttenteVerrouMs)
{
    return std::make_unique<TMagasinSQLite>(CheminBase, AttenteVerrouMs);
}

void TDM::OuvreBase()
{
    const QFileInfo dossier(Chemin_Fichiers);
    // A folder this account cannot reach exists all the same: its reason is
    // a permission, not an absence.
    const QString obstacle = AccesFichiers::Obstacle(Chemin_Fichiers, false);
    if (!obstacle.isEmpty())
        throw EErreur(QStringLiteral("Le dossier \"%1\" est illisible : %2").arg(QDir::toNativeSeparators(Chemin_Fichiers), obstacle));
    if (!dossier.exists())
        throw EErreur(QStringLiteral("Le dossier \"%1\" est introuvable").arg(QDir::toNativeSeparators(Chemin_Fichiers)));
    if (!dossier.isDir())
        throw EErreur(QStringLiteral("Le dossier \"%1\" est introuvable : un fichier porte son nom").arg(QDir::toNativeSeparators(Chemin_Fichiers)));
    if (!dossier.isReadable() || !dossier.isExecutable())
        throw EErreur(QStringLiteral("Le dossier \"%1\" n'est pas accessible en lecture").arg(QDir::toNativeSeparators(Chemin_Fichiers)));
    F_Article = CreeMagasinSQLite(QDir(Chemin_Fichiers).filePath(QString::fromLatin1(FichierBase)), AttenteVerrouMs);
}

QString TDM::FichierParametresBorne() const
{
    if (Chemin_Application.isEmpty())
        throw EErreur(QStringLiteral("Le dossier de base de la suite n'est pas connu : le fichier \"%1\" ne peut pas être situé")
                          .arg(QLatin1String(NomFichierParametres)));
    return QDir(Chemin_Application).filePath(QLatin1String(NomFichierParametres));
}

namespace
{
void SignaleErreur(const std::exception &Erreur, THistorique &Historique, TErreursSignalees &Signalees)
{
    const QString raison = MessageDe(Erreur);
    const QString ligne = QStringLiteral("Une exception est survenue lors de la recherche de l'article -> ") + raison;
    if (dynamic_cast<const EBaseDisparue *>(&Erreur) != nullptr) {
        if (!Signalees.Disparition)
            Historique.Ajoute(ligne);
        Signalees.Disparition = true;
        return;
    }
    // Reasons older than a minute are forgotten, so the table stays small.
    const std::int64_t maintenant = Signalees.Temps.MaintenantNs();
    Signalees.Raisons.Elague(maintenant);
    if (!Signalees.Raisons.Autorise(raison, maintenant))
        return;
    Historique.Ajoute(ligne);
}
} // namespace

TResultatRecherche TDM::RechercheArticle(std::uint8_t TypeDeRecherche, const TPreferences &Preferences, const QString &Code,
                                         THistorique &Historique, TErreursSignalees &Signalees)
{
    if (!F_Article)
        throw EErreur(QStringLiteral("La base des articles n'est pas ouverte"));
    // The kiosk gets what a failed lookup gives it; the history gets the
    // reason.
    try {
        if (F_Article->Actualise())
            Historique.Ajoute(QStringLiteral("La base des articles a été remplacée : elle est rouverte"));
        TResultatRecherche resultat = ::RechercheArticle(*F_Article, TypeDeRecherche, Preferences, Code);
        Signalees.Disparition = false;
        return resultat;
    } catch (const std::exception &e) {
        SignaleErreur(e, Historique, Signalees);
        throw;
    }
}
