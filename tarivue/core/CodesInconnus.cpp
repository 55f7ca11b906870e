#include "CodesInconnus.h"

#include "DateHeure.h"
#include "Erreur.h"
#include "Messages.h"
#include "UDataModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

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
const QString RaisonOublis = QStringLiteral("oublis");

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

// The writing thread. The owner (the event loop) pushes batches; the thread
// writes them in order, one transaction each. A failed batch goes back to
// the front and the thread waits for the owner to hand over again (after
// its delay). What the thread did is counted under the lock, and the owner
// is told through `Previens` (queued to its event loop).
struct TCodesInconnus::TEcriture {
    explicit TEcriture(QString LChemin)
        : Chemin(std::move(LChemin)), Fil([this] { Boucle(); })
    {
    }

    ~TEcriture()
    {
        {
            const std::lock_guard verrou(Verrou);
            Arret = true;
        }
        Reveil.notify_all();
        Fil.join();
        Ferme();
    }

    std::mutex Verrou;
    std::condition_variable Reveil; // work, or the end
    std::condition_variable Fait;   // a batch written or failed
    std::deque<TLot> File;
    std::size_t CodesEnFile = 0; // in File and in the batch being written
    bool Occupe = false;         // a batch is being written
    bool Suspendu = false;       // after a failure, until handed over again
    bool Arret = false;
    bool EnEchec = false;
    bool Echoue = false;  // a failure not yet told
    bool Retabli = false; // writing works again, not yet told
    QString Raison;
    qint64 Oublies = 0;
    qint64 Perdus = 0; // scans of batches dropped when the queue was full
    std::function<void()> Previens;

    // The thread's own.
    QString Chemin;
    sqlite3 *Base = nullptr;
    std::thread Fil;

    void Boucle()
    {
        std::unique_lock verrou(Verrou);
        for (;;) {
            Reveil.wait(verrou, [this] { return Arret || (!File.empty() && !Suspendu); });
            if (Arret)
                return;
            TLot lot = std::move(File.front());
            File.pop_front();
            Occupe = true;
            verrou.unlock();
            QString raison;
            int oublies = 0;
            const bool ecrit = Ecrit(lot, raison, oublies);
            verrou.lock();
            Occupe = false;
            if (ecrit) {
                CodesEnFile -= lot.size();
                Oublies += oublies;
                if (EnEchec)
                    Retabli = true;
                EnEchec = false;
            } else {
                File.push_front(std::move(lot));
                Suspendu = true;
                if (!EnEchec)
                    Echoue = true;
                EnEchec = true;
                Raison = raison;
            }
            Fait.notify_all();
            if (Previens && (!ecrit || File.empty()))
                Previens();
        }
    }

    void Ouvre()
    {
        if (Base != nullptr)
            return;
        // The engine would create the file with mode 0644 whatever the umask
        // allows: made here first (0666 less the umask), it stays writable by
        // the group that shares the dossier (the window and the service). Its
        // journals take its mode.
        const int descripteur = ::open(QFile::encodeName(Chemin).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (descripteur >= 0)
            ::close(descripteur);
        const int rc = sqlite3_open_v2(QFile::encodeName(Chemin).constData(), &Base, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
        if (rc != SQLITE_OK) {
            const QString raison = RaisonSQLite(Base, Chemin);
            Ferme();
            throw EErreur(raison);
        }
        // A short wait covers another writer; past it, the counts wait for
        // the next write. A commit waits for no disk flush. The log emptied
        // at each checkpoint is cut back to 1 MB.
        sqlite3_busy_timeout(Base, 20);
        if (sqlite3_exec(Base, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA journal_size_limit = 1048576", nullptr, nullptr,
                         nullptr)
                != SQLITE_OK
            || sqlite3_exec(Base, SqlSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
            const QString raison = RaisonSQLite(Base, Chemin);
            Ferme();
            throw EErreur(raison);
        }
    }

    void Ferme()
    {
        sqlite3_close(Base);
        Base = nullptr;
    }

    // One batch in one transaction, and the oldest codes of the file beyond
    // MaxCodes removed in the same one (by the index of the last scans,
    // without sorting the table; among codes last scanned in the same
    // second, the first written goes first). A failure leaves the file as
    // it was; a file deleted or replaced is opened anew at the next write.
    bool Ecrit(const TLot &Lot, QString &LRaison, int &LOublies)
    {
        try {
            Ouvre();
        } catch (const EErreur &e) {
            LRaison = e.Message;
            return false;
        }
        const auto echec = [&] {
            LRaison = RaisonSQLite(Base, Chemin);
            sqlite3_exec(Base, "ROLLBACK", nullptr, nullptr, nullptr);
            Ferme();
            return false;
        };
        TRequete q;
        TRequete oubli;
        if (sqlite3_exec(Base, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(Base,
                                  "INSERT INTO CODE_INCONNU (CODE, JOUR, NOMBRE, PREMIER, DERNIER) VALUES (?1, ?2, ?3, ?4, ?5) "
                                  "ON CONFLICT (CODE, JOUR) DO UPDATE SET NOMBRE = NOMBRE + excluded.NOMBRE, "
                                  "PREMIER = min(PREMIER, excluded.PREMIER), DERNIER = max(DERNIER, excluded.DERNIER)",
                                  -1, &q.R, nullptr)
                != SQLITE_OK
            || sqlite3_prepare_v2(Base,
                                  "DELETE FROM CODE_INCONNU WHERE rowid IN (SELECT rowid FROM CODE_INCONNU ORDER BY DERNIER "
                                  "LIMIT max(0, (SELECT count(*) FROM CODE_INCONNU) - ?1))",
                                  -1, &oubli.R, nullptr)
                != SQLITE_OK)
            return echec();
        for (const auto &[cle, compte] : Lot) {
            sqlite3_reset(q.R);
            Lie(q.R, 1, Utf8(cle.first));
            Lie(q.R, 2, Utf8(cle.second));
            sqlite3_bind_int64(q.R, 3, compte.Nombre);
            Lie(q.R, 4, Utf8(Instant(compte.Premier)));
            Lie(q.R, 5, Utf8(Instant(compte.Dernier)));
            if (sqlite3_step(q.R) != SQLITE_DONE)
                return echec();
        }
        sqlite3_bind_int(oubli.R, 1, MaxCodes);
        if (sqlite3_step(oubli.R) != SQLITE_DONE)
            return echec();
        LOublies = sqlite3_changes(Base);
        if (sqlite3_exec(Base, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            return echec();
        return true;
    }
};

TCodesInconnus::TCodesInconnus(QString Chemin, std::function<void(const QString &Texte)> Signale, ISourceTemps &Temps)
    : FChemin(std::move(Chemin)), FSignale(std::move(Signale)), FTemps(Temps),
      FMinuterie(Temps.CreeMinuterie([this] { Remet(std::numeric_limits<std::size_t>::max()); })),
      FSuite(Temps.CreeMinuterie([this] { Remet(std::numeric_limits<std::size_t>::max()); })), FEcriture(std::make_unique<TEcriture>(FChemin))
{
    // Queued to an object of the owner's thread; the thread is stopped
    // before that object goes.
    const std::lock_guard verrou(FEcriture->Verrou);
    FEcriture->Previens = [this] { QMetaObject::invokeMethod(
                                       &FContexte, [this] { Nouvelles(); }, Qt::QueuedConnection); };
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
        {
            const std::lock_guard verrou(FEcriture->Verrou);
            for (const TLot &lot : FEcriture->File)
                for (const auto &[cle, compte] : lot)
                    scans += compte.Nombre;
        }
        Boites::Avertissement(QStringLiteral("%1 scan(s) de codes inconnus sont perdus : ils n'ont pas pu être écrits dans \"%2\" (%3)")
                                  .arg(scans)
                                  .arg(QDir::toNativeSeparators(FChemin), FRaison));
    }
    FEcriture.reset();
}

int TCodesInconnus::EnAttente() const
{
    const std::lock_guard verrou(FEcriture->Verrou);
    return static_cast<int>(FEnAttente.size() + FEcriture->CodesEnFile);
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
    // Codes coming faster than the delay: handed over at the next turn of
    // the loop rather than letting them pile up here.
    if (!FEnEchec && FEnAttente.size() >= static_cast<std::size_t>(LotEcriture)) {
        FMinuterie->Arrete();
        if (!FSuite->EstArmee())
            ArmeSuite();
    } else if (!FMinuterie->EstArmee() && !FSuite->EstArmee()) {
        ArmeDelai();
    }
}

void TCodesInconnus::ArmeDelai()
{
    FMinuterie->Arme(FTemps.MaintenantNs() + DelaiEcritureMs * Minuterie::NsParMs);
}

void TCodesInconnus::ArmeSuite()
{
    FSuite->Arme(FTemps.MaintenantNs());
}

void TCodesInconnus::Remet(std::size_t Max)
{
    FMinuterie->Arrete();
    FSuite->Arrete();
    {
        const std::lock_guard verrou(FEcriture->Verrou);
        std::size_t remis = 0;
        while (!FEnAttente.empty() && remis < Max) {
            TLot lot;
            auto fin = FEnAttente.begin();
            for (int n = 0; n < LotEcriture && fin != FEnAttente.end() && remis < Max; ++n, ++fin, ++remis)
                lot.emplace_back(fin->first, fin->second);
            FEnAttente.erase(FEnAttente.begin(), fin);
            FEcriture->CodesEnFile += lot.size();
            FEcriture->File.push_back(std::move(lot));
        }
        // A queue beyond its bound (the disk slower than the codes come, or
        // failing): the oldest batches go, counted.
        while (FEcriture->CodesEnFile > static_cast<std::size_t>(MaxEnAttente) && FEcriture->File.size() > 1) {
            for (const auto &[cle, compte] : FEcriture->File.front())
                FEcriture->Perdus += compte.Nombre;
            FEcriture->CodesEnFile -= FEcriture->File.front().size();
            FEcriture->File.pop_front();
        }
        FEcriture->Suspendu = false;
    }
    FEcriture->Reveil.notify_one();
    if (!FEnAttente.empty())
        ArmeSuite();
}

void TCodesInconnus::Nouvelles()
{
    bool echoue = false;
    bool retabli = false;
    bool enEchec = false;
    bool vide = false;
    qint64 oublies = 0;
    {
        const std::lock_guard verrou(FEcriture->Verrou);
        echoue = std::exchange(FEcriture->Echoue, false);
        retabli = std::exchange(FEcriture->Retabli, false);
        enEchec = FEcriture->EnEchec;
        if (enEchec)
            FRaison = FEcriture->Raison;
        oublies = std::exchange(FEcriture->Oublies, 0);
        FPerdus += std::exchange(FEcriture->Perdus, 0);
        vide = FEcriture->File.empty() && !FEcriture->Occupe;
    }
    FOublies += oublies;
    FOubliesNonDits += oublies;
    if (echoue && FSignale)
        FSignale(QStringLiteral("Les codes inconnus ne peuvent pas être écrits dans \"%1\" : %2 (ils sont gardés en mémoire en attendant)")
                     .arg(QDir::toNativeSeparators(FChemin), FRaison));
    if (retabli && FSignale)
        FSignale(QStringLiteral("Les codes inconnus s'écrivent de nouveau dans \"%1\"").arg(QDir::toNativeSeparators(FChemin)));
    FEnEchec = enEchec;
    if (enEchec) {
        // Tried again after the delay.
        if (!FMinuterie->EstArmee() && !FSuite->EstArmee())
            ArmeDelai();
        return;
    }
    if (!vide || !FEnAttente.empty())
        return;
    if (FPerdus > 0 && FSignale)
        FSignale(QStringLiteral("%1 scan(s) de codes inconnus n'ont pas pu être gardés : plus de %2 codes attendaient d'être écrits")
                     .arg(FPerdus)
                     .arg(MaxEnAttente));
    FPerdus = 0;
    if (FOubliesNonDits > 0 && FSignalements.Autorise(RaisonOublis, FTemps.MaintenantNs())) {
        if (FSignale)
            FSignale(QStringLiteral("%1 code(s) inconnu(s) parmi les plus anciens retiré(s) de \"%2\", qui en garde %3 au plus")
                         .arg(FOubliesNonDits)
                         .arg(QDir::toNativeSeparators(FChemin))
                         .arg(MaxCodes));
        FOubliesNonDits = 0;
    }
}

bool TCodesInconnus::Ecrit()
{
    Remet(std::numeric_limits<std::size_t>::max());
    bool ecrit = false;
    {
        std::unique_lock verrou(FEcriture->Verrou);
        FEcriture->Fait.wait(verrou, [this] { return (FEcriture->File.empty() && !FEcriture->Occupe) || FEcriture->Suspendu; });
        ecrit = !FEcriture->Suspendu;
    }
    Nouvelles();
    return ecrit;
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
        // What memory holds, when the file cannot be written: the counts
        // waiting here and those handed to the thread.
        std::map<QString, TCodeInconnu> parCode;
        const auto ajoute = [&parCode](const std::pair<QString, QString> &Cle, const TCompte &Compte) {
            TCodeInconnu &c = parCode[Cle.first];
            c.Code = Cle.first;
            c.Premier = c.Nombre == 0 ? Compte.Premier : std::min(c.Premier, Compte.Premier);
            c.Dernier = std::max(c.Dernier, Compte.Dernier);
            c.Nombre += Compte.Nombre;
        };
        for (const auto &[cle, compte] : FEnAttente)
            ajoute(cle, compte);
        {
            const std::lock_guard verrou(FEcriture->Verrou);
            for (const TLot &lot : FEcriture->File)
                for (const auto &[cle, compte] : lot)
                    ajoute(cle, compte);
        }
        for (auto &[code, c] : parCode)
            codes.push_back(std::move(c));
    }
    std::stable_sort(codes.begin(), codes.end(), [](const TCodeInconnu &a, const TCodeInconnu &b) { return a.Dernier > b.Dernier; });
    if (static_cast<int>(codes.size()) > Nombre)
        codes.resize(static_cast<std::size_t>(std::max(0, Nombre)));
    return codes;
}
