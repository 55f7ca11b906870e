#include "CodesInconnus.h"

#include "DateHeure.h"
#include "Erreur.h"
#include "Messages.h"
#include "UDataModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr const char *NomFichier = "QUILLON_INCONNUS.db";

constexpr const char *SqlSchema = "CREATE TABLE IF NOT EXISTS CODE_INCONNU ("
                                  "CODE TEXT NOT NULL, JOUR TEXT NOT NULL, NOMBRE INTEGER NOT NULL, "
                                  "PREMIER TEXT NOT NULL, DERNIER TEXT NOT NULL, PRIMARY KEY (CODE, JOUR));"
                                  "CREATE INDEX IF NOT EXISTS IDERNIER ON CODE_INCONNU (DERNIER)";

// Once a minute at most, the codes forgotten since the last time told.
constexpr qint64 SecondesEntreOublisDits = 60;

const QString FormatInstant = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString Instant(const QDateTime &Moment)
{
    return Moment.toString(FormatInstant);
}

QDateTime LitInstant(const unsigned char *Texte)
{
    return QDateTime::fromString(QString::fromUtf8(reinterpret_cast<const char *>(Texte)), FormatInstant);
}

QByteArray Utf8(const QString &Texte)
{
    return Texte.toUtf8();
}

// A statement finalised when it goes.
struct TRequete {
    sqlite3_stmt *R = nullptr;
    ~TRequete() { sqlite3_finalize(R); }
};

void Lie(sqlite3_stmt *R, int Rang, const QByteArray &Texte)
{
    sqlite3_bind_text(R, Rang, Texte.constData(), static_cast<int>(Texte.size()), SQLITE_TRANSIENT);
}
} // namespace

QString CheminCodesInconnus(const QString &CheminBase)
{
    return QFileInfo(CheminBase).dir().filePath(QString::fromLatin1(NomFichier));
}

std::vector<TCodeInconnu> LitCodesInconnus(const QString &Chemin, const std::optional<QDate> &Depuis)
{
    if (!QFileInfo::exists(Chemin))
        throw EErreur(QStringLiteral("Aucun code inconnu n'a été gardé : le fichier \"%1\" est introuvable").arg(QDir::toNativeSeparators(Chemin)));
    sqlite3 *base = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(Chemin).constData(), &base, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    const auto echec = [&] {
        const QString raison = RaisonSQLite(base, Chemin);
        sqlite3_close(base);
        return EErreur(QStringLiteral("Impossible de lire les codes inconnus de \"%1\" : %2").arg(QDir::toNativeSeparators(Chemin), raison));
    };
    if (rc != SQLITE_OK)
        throw echec();
    sqlite3_busy_timeout(base, 2000);
    std::vector<TCodeInconnu> codes;
    {
        TRequete q;
        if (sqlite3_prepare_v2(base,
                               "SELECT CODE, SUM(NOMBRE), MIN(PREMIER), MAX(DERNIER) FROM CODE_INCONNU WHERE JOUR >= ?1 "
                               "GROUP BY CODE ORDER BY 2 DESC, 4 DESC, CODE",
                               -1, &q.R, nullptr)
            != SQLITE_OK)
            throw echec();
        Lie(q.R, 1, Depuis ? Utf8(Depuis->toString(Qt::ISODate)) : QByteArray(""));
        int pas = SQLITE_ROW;
        while ((pas = sqlite3_step(q.R)) == SQLITE_ROW)
            codes.push_back({QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q.R, 0))), sqlite3_column_int64(q.R, 1),
                             LitInstant(sqlite3_column_text(q.R, 2)), LitInstant(sqlite3_column_text(q.R, 3))});
        if (pas != SQLITE_DONE)
            throw echec();
    }
    sqlite3_close(base);
    return codes;
}

TCodesInconnus::TCodesInconnus(QString Chemin, std::function<void(const QString &Texte)> Signale, int DelaiMs)
    : FChemin(std::move(Chemin)), FSignale(std::move(Signale))
{
    FMinuterie.setSingleShot(true);
    FMinuterie.setInterval(DelaiMs);
    QObject::connect(&FMinuterie, &QTimer::timeout, [this] { EcritAuPlus(LotEcriture); });
    FSuite.setSingleShot(true);
    FSuite.setInterval(0);
    QObject::connect(&FSuite, &QTimer::timeout, [this] { EcritAuPlus(LotEcriture); });
}

bool TCodesInconnus::RessembleAUnCode(const QString &Code)
{
    if (Code.isEmpty() || Code.size() > LongueurMaxCode)
        return false;
    return std::all_of(Code.begin(), Code.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

TCodesInconnus::~TCodesInconnus()
{
    if (!Ecrit()) {
        qint64 scans = FPerdus;
        for (const auto &[cle, compte] : FEnAttente)
            scans += compte.Nombre;
        Boites::Avertissement(QStringLiteral("%1 scan(s) de codes inconnus sont perdus : ils n'ont pas pu être écrits dans \"%2\" (%3)")
                                  .arg(scans)
                                  .arg(QDir::toNativeSeparators(FChemin), FRaison));
    }
    Ferme();
}

void TCodesInconnus::Enregistre(const QString &Code)
{
    if (!RessembleAUnCode(Code)) {
        ++FEcartes;
        return;
    }
    ++FEnregistres;
    const QDateTime maintenant = Horloge::Maintenant();
    const std::pair<QString, QString> cle{Code, maintenant.date().toString(Qt::ISODate)};
    auto it = FEnAttente.find(cle);
    if (it == FEnAttente.end()) {
        if (static_cast<int>(FEnAttente.size()) >= MaxEnAttente) {
            ++FPerdus;
            return;
        }
        it = FEnAttente.emplace(cle, TCompte{0, maintenant, maintenant}).first;
    }
    ++it->second.Nombre;
    it->second.Dernier = std::max(it->second.Dernier, maintenant);
    // Codes coming faster than the delay: a batch is written at the next
    // turn of the loop rather than letting them pile up in memory.
    if (!FEnEchec && FEnAttente.size() >= static_cast<std::size_t>(LotEcriture)) {
        FMinuterie.stop();
        if (!FSuite.isActive())
            FSuite.start();
    } else if (!FMinuterie.isActive() && !FSuite.isActive()) {
        FMinuterie.start();
    }
}

void TCodesInconnus::Ouvre()
{
    if (FBase != nullptr)
        return;
    // The engine would create the file with mode 0644 whatever the umask
    // allows: made here first (0666 less the umask), it stays writable by
    // the group that shares the dossier (the window and the service). Its
    // journals take its mode.
    const int descripteur = ::open(QFile::encodeName(FChemin).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (descripteur >= 0)
        ::close(descripteur);
    const int rc = sqlite3_open_v2(QFile::encodeName(FChemin).constData(), &FBase,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString raison = RaisonSQLite(FBase, FChemin);
        Ferme();
        throw EErreur(raison);
    }
    // Written on the event loop, between two scans: a reader (the article
    // tool) never holds the writer up in write-ahead-log mode, and a commit
    // waits for no disk flush. A short wait covers another writer; past it,
    // the counts wait for the next write.
    sqlite3_busy_timeout(FBase, 20);
    // The log emptied at each checkpoint is cut back to 1 MB.
    if (sqlite3_exec(FBase, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA journal_size_limit = 1048576", nullptr, nullptr,
                     nullptr)
            != SQLITE_OK
        || sqlite3_exec(FBase, SqlSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString raison = RaisonSQLite(FBase, FChemin);
        Ferme();
        throw EErreur(raison);
    }
}

void TCodesInconnus::Ferme()
{
    sqlite3_close(FBase);
    FBase = nullptr;
}

void TCodesInconnus::Echec(const QString &Raison)
{
    if (FBase != nullptr)
        sqlite3_exec(FBase, "ROLLBACK", nullptr, nullptr, nullptr);
    // A file deleted or replaced is opened anew at the next write.
    Ferme();
    FRaison = Raison;
    if (!FEnEchec && FSignale)
        FSignale(QStringLiteral("Les codes inconnus ne peuvent pas être écrits dans \"%1\" : %2 (ils sont gardés en mémoire en attendant)")
                     .arg(QDir::toNativeSeparators(FChemin), Raison));
    FEnEchec = true;
    if (!FEnAttente.empty())
        FMinuterie.start();
}

bool TCodesInconnus::Ecrit()
{
    return EcritAuPlus(std::numeric_limits<std::size_t>::max());
}

bool TCodesInconnus::EcritAuPlus(std::size_t Max)
{
    FMinuterie.stop();
    FSuite.stop();
    if (FEnAttente.empty() && FPerdus == 0)
        return true;
    try {
        Ouvre();
    } catch (const EErreur &e) {
        Echec(e.Message);
        return false;
    }
    std::size_t ecrits = 0;
    while (!FEnAttente.empty() && ecrits < Max) {
        const std::size_t lot = std::min({Max - ecrits, static_cast<std::size_t>(LotEcriture), FEnAttente.size()});
        if (!EcritUnLot(lot))
            return false;
        ecrits += lot;
    }
    if (!FEnAttente.empty()) {
        FSuite.start();
        return true;
    }
    if (FEnEchec && FSignale)
        FSignale(QStringLiteral("Les codes inconnus s'écrivent de nouveau dans \"%1\"").arg(QDir::toNativeSeparators(FChemin)));
    FEnEchec = false;
    if (FPerdus > 0 && FSignale)
        FSignale(QStringLiteral("%1 scan(s) de codes inconnus n'ont pas pu être gardés : plus de %2 codes attendaient d'être écrits")
                     .arg(FPerdus)
                     .arg(MaxEnAttente));
    FPerdus = 0;
    const QDateTime maintenant = Horloge::Maintenant();
    if (FOubliesNonDits > 0 && (!FDernierOubliDit.isValid() || FDernierOubliDit.secsTo(maintenant) >= SecondesEntreOublisDits)) {
        if (FSignale)
            FSignale(QStringLiteral("%1 code(s) inconnu(s) parmi les plus anciens retiré(s) de \"%2\", qui en garde %3 au plus")
                         .arg(FOubliesNonDits)
                         .arg(QDir::toNativeSeparators(FChemin))
                         .arg(MaxCodes));
        FOubliesNonDits = 0;
        FDernierOubliDit = maintenant;
    }
    return true;
}

// The first `Max` codes waiting, in one transaction, and the oldest codes
// of the file beyond MaxCodes removed in the same one (by the index of the
// last scans, without sorting the table; among codes last scanned in the
// same second, the first written goes first).
bool TCodesInconnus::EcritUnLot(std::size_t Max)
{
    TRequete q;
    TRequete oubli;
    if (sqlite3_exec(FBase, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(FBase,
                              "INSERT INTO CODE_INCONNU (CODE, JOUR, NOMBRE, PREMIER, DERNIER) VALUES (?1, ?2, ?3, ?4, ?5) "
                              "ON CONFLICT (CODE, JOUR) DO UPDATE SET NOMBRE = NOMBRE + excluded.NOMBRE, "
                              "PREMIER = min(PREMIER, excluded.PREMIER), DERNIER = max(DERNIER, excluded.DERNIER)",
                              -1, &q.R, nullptr)
            != SQLITE_OK
        || sqlite3_prepare_v2(FBase,
                              "DELETE FROM CODE_INCONNU WHERE rowid IN (SELECT rowid FROM CODE_INCONNU ORDER BY DERNIER "
                              "LIMIT max(0, (SELECT count(*) FROM CODE_INCONNU) - ?1))",
                              -1, &oubli.R, nullptr)
            != SQLITE_OK) {
        Echec(RaisonSQLite(FBase, FChemin));
        return false;
    }
    auto fin = FEnAttente.begin();
    for (std::size_t n = 0; n < Max && fin != FEnAttente.end(); ++n, ++fin) {
        const auto &[cle, compte] = *fin;
        sqlite3_reset(q.R);
        Lie(q.R, 1, Utf8(cle.first));
        Lie(q.R, 2, Utf8(cle.second));
        sqlite3_bind_int64(q.R, 3, compte.Nombre);
        Lie(q.R, 4, Utf8(Instant(compte.Premier)));
        Lie(q.R, 5, Utf8(Instant(compte.Dernier)));
        if (sqlite3_step(q.R) != SQLITE_DONE) {
            Echec(RaisonSQLite(FBase, FChemin));
            return false;
        }
    }
    sqlite3_bind_int(oubli.R, 1, MaxCodes);
    if (sqlite3_step(oubli.R) != SQLITE_DONE) {
        Echec(RaisonSQLite(FBase, FChemin));
        return false;
    }
    const int oublies = sqlite3_changes(FBase);
    if (sqlite3_exec(FBase, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        Echec(RaisonSQLite(FBase, FChemin));
        return false;
    }
    FEnAttente.erase(FEnAttente.begin(), fin);
    FOublies += oublies;
    FOubliesNonDits += oublies;
    return true;
}

std::vector<TCodeInconnu> TCodesInconnus::Derniers(int Nombre)
{
    std::vector<TCodeInconnu> codes;
    if (Ecrit()) {
        try {
            codes = LitCodesInconnus(FChemin);
        } catch (const EErreur &) {
            // Nothing written yet, or a file that cannot be read: none to show.
        }
    } else {
        // What memory holds, when the file cannot be written.
        std::map<QString, TCodeInconnu> parCode;
        for (const auto &[cle, compte] : FEnAttente) {
            TCodeInconnu &c = parCode[cle.first];
            c.Code = cle.first;
            c.Premier = c.Nombre == 0 ? compte.Premier : std::min(c.Premier, compte.Premier);
            c.Dernier = std::max(c.Dernier, compte.Dernier);
            c.Nombre += compte.Nombre;
        }
        for (auto &[code, c] : parCode)
            codes.push_back(std::move(c));
    }
    std::stable_sort(codes.begin(), codes.end(), [](const TCodeInconnu &a, const TCodeInconnu &b) { return a.Dernier > b.Dernier; });
    if (static_cast<int>(codes.size()) > Nombre)
        codes.resize(static_cast<std::size_t>(std::max(0, Nombre)));
    return codes;
}
