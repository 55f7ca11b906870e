#pragma once

#include "ContexteRecherche.h"
#include "Erreur.h"
#include "SignalementLimite.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

class THistorique;
struct TPreferences;
struct TResultatRecherche;

// The database is held locked by another program (longer than the store
// waits for it).
class EBaseVerrouillee : public EErreur
{
public:
    using EErreur::EErreur;
};

// The database file has disappeared since it was opened (deleted, or moved
// away without a new one in its place).
class EBaseDisparue : public EErreur
{
public:
    using EErreur::EErreur;
};

// The article table "ARTICLE", read only. Other programs of the suite write it
// meanwhile: every search sees what they wrote before it.
class IMagasinArticles
{
public:
    virtual ~IMagasinArticles() = default;

    // Open and close the table. Ouvre throws EErreur with the reason when the
    // database cannot be read (EBaseVerrouillee when another program holds it
    // locked), and when the table or its index is damaged.
    virtual void Ouvre() = 0;
    virtual void Ferme() = 0;
    virtual bool EstOuvert() const = 0;

    // Called before each scan's searches while the table is open: a database
    // that the back office replaced (a new file renamed over it, or deleted
    // and created again) is opened anew, and so is one whose earlier opening
    // failed. True when it was opened anew. Throws EBaseDisparue when the file
    // is gone, EErreur when it cannot be opened. A store without a file has
    // nothing to check.
    virtual bool Actualise() { return false; }

    // How many articles the open table holds, for the logs; nothing when it
    // cannot be told.
    virtual std::optional<qint64> NombreArticles() { return std::nullopt; }

    // The article filed under this EAN code (primary key). Throws EErreur on a
    // database error, and when the table is closed.
    virtual std::optional<TFicheArticle> ChercheParEAN(const QString &Code) = 0;
    // The first article, in index order, filed under this internal code.
    virtual std::optional<TFicheArticle> ChercheParCodeInterne(const QString &Code) = 0;
};

// The schema of the article table, as the other programs of the suite create
// it. Dates are local ISO 8601 text ("YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS").
inline constexpr const char *SqlSchemaArticle =
    "CREATE TABLE IF NOT EXISTS ARTICLE ("
    "CODEEAN TEXT PRIMARY KEY, CODEINTERNE TEXT, LIBELLE TEXT, PVTTC REAL, "
    "PROMODU TEXT, PROMOAU TEXT, PROMOTTC REAL);"
    "CREATE INDEX IF NOT EXISTS ICODEINTERNE ON ARTICLE (CODEINTERNE);";

// The article table in the SQLite file `QUILLON_FICHIERS.db` of a dossier
// folder. At its opening (Ouvre, and so Actualise) it waits up to
// `AttenteVerrouMs` for another program writing in it before it throws
// EBaseVerrouillee. A reload prepared while the old settings serve gives 0,
// since the event loop serves them meanwhile; the store keeps it once in
// service.
std::unique_ptr<IMagasinArticles> CreeMagasinSQLite(const QString &CheminBase, int AttenteVerrouMs = 2000);

struct sqlite3;

// Why the last call on `Base` failed: SQLite's message, or, when a file could
// not be opened or read, the system's own reason in French ("permission
// refusée", "le dossier ... n'existe pas") rather than "unable to open
// database file". `Chemin` is the database file, to tell a missing folder.
// A write refused because the file or its folder is read-only for this
// account names the account and which of them it may not write.
QString RaisonSQLite(sqlite3 *Base, const QString &Chemin = QString());

// Plays back the rollback journal that a writer killed in the middle of a
// transaction left beside the database (a "hot" journal), which a read-only
// connection cannot do ("attempt to write a readonly database"): the base
// comes back as it was before that transaction. Opens the base read-write for
// that moment only. Throws EErreur when it cannot.
void AnnuleEcritureInterrompue(const QString &CheminBase);

// What the lookups told the history of database errors, kept from one start
// and reload to the next: each reason once a minute at most on the steady
// clock `Temps` (which must outlive it), a vanished base once until it
// answers again.
struct TErreursSignalees {
    explicit TErreursSignalees(const ISourceTemps &Source = Minuterie::Systeme())
        : Temps(Source)
    {
    }
    const ISourceTemps &Temps;
    TSignalementLimite Raisons;
    bool Disparition = false;
};

// The data module: the folders of the run and the article store, a value
// that a reload prepares whole and puts in service in one assignment.
class TDM
{
public:
    static constexpr const char *NomBase = "QUILLON_FICHIERS";
    static constexpr const char *FichierBase = "QUILLON_FICHIERS.db";

    // Suite base folder: holds "Quillon_Borne.ini".
    QString Chemin_Application;
    // Dossier folder: holds the article database and "PREFERENCES.INI".
    QString Chemin_Fichiers;

    // Makes the dossier folder the database's directory. Throws EErreur when
    // the folder cannot be used.
    void OuvreBase();

    // The article table of the dossier, created by OuvreBase; null before.
    IMagasinArticles *Magasin() const { return F_Article.get(); }
    // How long the table's opening waits for a writer (CreeMagasinSQLite):
    // OuvreBase gives it to the store it creates.
    int AttenteVerrouMs = 2000;

    static constexpr const char *NomFichierParametres = "Quillon_Borne.ini";

    // Path of "Quillon_Borne.ini" in the suite base folder, the settings file
    // handed to the drivers and the settings dialogs. Throws EErreur while
    // the suite base folder is not known: the working folder is no stand-in.
    QString FichierParametresBorne() const;

    // One scan's lookup in F_Article by the search mode and the preferences
    // (RechercheArticle of Recherche.h), telling the history what it must
    // know: a base the back office replaced, opened anew; a database error,
    // once a minute at most for the same reason; a vanished base, once until
    // the base answers again (what was told is in `Signalees`). Throws
    // EErreur when the table is not open, and rethrows a database error once
    // told.
    TResultatRecherche RechercheArticle(std::uint8_t TypeDeRecherche, const TPreferences &Preferences, const QString &Code,
                                        THistorique &Historique, TErreursSignalees &Signalees);

private:
    // Tests and benchmarks put a store of their own here (TSondeDM).
    friend struct TSondeDM;
    std::unique_ptr<IMagasinArticles> F_Article;
};
