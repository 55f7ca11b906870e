#pragma once

#include "DateHeure.h"

#include <QString>

#include <memory>
#include <optional>

// One row of the article table, as the controller reads it.
struct TFicheArticle {
    QString Libelle;
    double PVTTC = 0;
    TDateTime PromoDu = 0;
    TDateTime PromoAu = 0;
    double PromoTTC = 0;
};

// The article table "ARTICLE", read only. Other programs of the suite write it
// meanwhile: every search sees what they wrote before it.
class IMagasinArticles
{
public:
    virtual ~IMagasinArticles() = default;

    // Open and close the table. Ouvre throws EErreur with the reason when the
    // database cannot be read.
    virtual void Ouvre() = 0;
    virtual void Ferme() = 0;
    virtual bool EstOuvert() const = 0;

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

// The article table in the SQLite file `QUILLON_FICHIERS.db` of a dossier folder.
std::unique_ptr<IMagasinArticles> CreeMagasinSQLite(const QString &CheminBase);

// The data module: the folders of the run and the article store.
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

    // The article table of the dossier, created by OuvreBase.
    std::unique_ptr<IMagasinArticles> F_Article;

    static constexpr const char *NomFichierParametres = "Quillon_Borne.ini";

    // Path of "Quillon_Borne.ini" in the suite base folder, the settings file
    // handed to the drivers and the settings dialogs. Throws EErreur while
    // the suite base folder is not known: the working folder is no stand-in.
    QString FichierParametresBorne() const;
};
