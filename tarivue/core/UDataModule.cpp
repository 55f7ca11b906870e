#include "UDataModule.h"

#include "Erreur.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace
{
// Columns: LIBELLE, PVTTC, PROMODU, PROMOAU, PROMOTTC.
constexpr const char *ColonnesArticle = "SELECT LIBELLE, PVTTC, PROMODU, PROMOAU, PROMOTTC FROM ARTICLE ";

class TMagasinSQLite final : public IMagasinArticles
{
public:
    explicit TMagasinSQLite(QString chemin)
        : FChemin(std::move(chemin))
    {
    }

    ~TMagasinSQLite() override { Ferme(); }

    void Ouvre() override
    {
        Ferme();
        if (!QFileInfo::exists(FChemin))
            throw EErreur(QStringLiteral("La base des articles \"%1\" est introuvable").arg(FChemin));
        const QByteArray chemin = QFile::encodeName(FChemin);
        const int rc = sqlite3_open_v2(chemin.constData(), &FBase, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString raison = Raison();
            Ferme();
            throw EErreur(QStringLiteral("Impossible d'ouvrir la base des articles \"%1\" : %2").arg(FChemin, raison));
        }
        // Another program of the suite may be writing: wait for it a moment
        // rather than failing the scan.
        sqlite3_busy_timeout(FBase, 2000);
        // Pages read through a memory map: a scan touches a few pages spread
        // over the whole file, and copying each one in costs more than the
        // search itself. Writes by other programs stay visible.
        sqlite3_exec(FBase, "PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
        try {
            FParEAN = Prepare(QByteArray(ColonnesArticle) + "WHERE CODEEAN = ?1");
            FParCodeInterne = Prepare(QByteArray(ColonnesArticle) + "WHERE CODEINTERNE = ?1 ORDER BY CODEEAN LIMIT 1");
            // One read now, so that a locked or damaged file is told at the
            // start rather than at the first scan.
            Cherche(FParEAN, QString());
        } catch (...) {
            Ferme();
            throw;
        }
    }

    void Ferme() override
    {
        sqlite3_finalize(FParEAN);
        sqlite3_finalize(FParCodeInterne);
        FParEAN = nullptr;
        FParCodeInterne = nullptr;
        if (FBase != nullptr)
            sqlite3_close_v2(FBase);
        FBase = nullptr;
    }

    bool EstOuvert() const override { return FBase != nullptr; }

    std::optional<TFicheArticle> ChercheParEAN(const QString &Code) override { return Cherche(FParEAN, Code); }

    std::optional<TFicheArticle> ChercheParCodeInterne(const QString &Code) override
    {
        return Cherche(FParCodeInterne, Code);
    }

private:
    QString Raison() const
    {
        return FBase ? QString::fromUtf8(sqlite3_errmsg(FBase)) : QStringLiteral("mémoire insuffisante");
    }

    sqlite3_stmt *Prepare(const QByteArray &sql)
    {
        sqlite3_stmt *requete = nullptr;
        if (sqlite3_prepare_v3(FBase, sql.constData(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &requete, nullptr) != SQLITE_OK)
            throw EErreur(QStringLiteral("La base des articles \"%1\" est illisible : %2").arg(FChemin, Raison()));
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
            const QString raison = Raison();
            sqlite3_reset(requete);
            sqlite3_clear_bindings(requete);
            throw EErreur(QStringLiteral("Erreur de lecture de la base des articles : %1").arg(raison));
        }
        sqlite3_reset(requete);
        sqlite3_clear_bindings(requete);
        return article;
    }

    QString FChemin;
    sqlite3 *FBase = nullptr;
    sqlite3_stmt *FParEAN = nullptr;
    sqlite3_stmt *FParCodeInterne = nullptr;
};
} // namespace

std::unique_ptr<IMagasinArticles> CreeMagasinSQLite(const QString &CheminBase)
{
    return std::make_unique<TMagasinSQLite>(CheminBase);
}

void TDM::OuvreBase()
{
    const QFileInfo dossier(Chemin_Fichiers);
    if (!dossier.exists() || !dossier.isDir())
        throw EErreur(QStringLiteral("Le dossier \"%1\" est introuvable").arg(QDir::toNativeSeparators(Chemin_Fichiers)));
    if (!dossier.isReadable() || !dossier.isExecutable())
        throw EErreur(QStringLiteral("Le dossier \"%1\" n'est pas accessible en lecture").arg(QDir::toNativeSeparators(Chemin_Fichiers)));
    F_Article = CreeMagasinSQLite(QDir(Chemin_Fichiers).filePath(QString::fromLatin1(FichierBase)));
}

QString TDM::FichierParametresBorne() const
{
    if (Chemin_Application.isEmpty())
        throw EErreur(QStringLiteral("Le dossier de base de la suite n'est pas connu : le fichier \"%1\" ne peut pas être situé")
                          .arg(QLatin1String(NomFichierParametres)));
    return QDir(Chemin_Application).filePath(QLatin1String(NomFichierParametres));
}
