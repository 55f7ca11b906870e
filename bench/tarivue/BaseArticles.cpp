#include "BaseArticles.h"

#include "DateHeure.h"
#include "Erreur.h"
#include "UDataModule.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
QString AvecCle(const QString &Douze)
{
    return Douze + QChar(u'0' + ChiffreControleEAN(Douze));
}

QString Radical(const char *Radical, int Reference, int Valeur)
{
    return AvecCle(QLatin1String(Radical) + QStringLiteral("%1").arg(Reference % 100000, 5, 10, QLatin1Char('0'))
                   + QStringLiteral("%1").arg(Valeur % 100000, 5, 10, QLatin1Char('0')));
}

struct TFermeBase {
    void operator()(sqlite3 *Base) const { sqlite3_close_v2(Base); }
};
struct TFinaliseRequete {
    void operator()(sqlite3_stmt *Requete) const { sqlite3_finalize(Requete); }
};

void Verifie(sqlite3 *Base, int Code, const char *Quoi)
{
    if (Code != SQLITE_OK && Code != SQLITE_DONE)
        throw EErreur(QStringLiteral("Base de test : %1 : %2").arg(QLatin1String(Quoi), QString::fromUtf8(sqlite3_errmsg(Base))));
}
} // namespace

namespace BaseArticles
{
QString CodeNormal(int Indice)
{
    return AvecCle(QStringLiteral("30%1").arg(Indice, 10, 10, QLatin1Char('0')));
}

QString CodePoids(int Reference)
{
    return Radical("28", Reference, 0);
}

QString CodePrix(int Reference)
{
    return Radical("21", Reference, 0);
}

QString CodeInterne(int Indice)
{
    return QStringLiteral("I%1").arg(Indice, 7, 10, QLatin1Char('0'));
}

QString EtiquettePoids(int Reference, int Grammes)
{
    return Radical("28", Reference, Grammes);
}

QString EtiquettePrix(int Reference, int Centimes)
{
    return Radical("21", Reference, Centimes);
}

TPreferences Preferences()
{
    TPreferences p;
    p.Pref_Radicaux_Code_Prix[0] = QStringLiteral("21");
    p.Pref_Radicaux_Code_Prix[1] = QStringLiteral("99");
    p.Pref_Radicaux_Code_Poids[0] = QStringLiteral("28");
    return p;
}

void Genere(const QString &CheminBase, int Nombre)
{
    QFile::remove(CheminBase);
    sqlite3 *brute = nullptr;
    const QByteArray chemin = QFile::encodeName(CheminBase);
    const int rc = sqlite3_open_v2(chemin.constData(), &brute, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, TFermeBase> base(brute);
    Verifie(base.get(), rc, "ouverture");
    // Written once, read many times: no journal needed while it is built.
    Verifie(base.get(), sqlite3_exec(base.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr), "réglages");
    Verifie(base.get(), sqlite3_exec(base.get(), SqlSchemaArticle, nullptr, nullptr, nullptr), "schéma");
    Verifie(base.get(), sqlite3_exec(base.get(), "BEGIN", nullptr, nullptr, nullptr), "transaction");

    sqlite3_stmt *brut = nullptr;
    Verifie(base.get(),
            sqlite3_prepare_v2(base.get(),
                               "INSERT OR REPLACE INTO ARTICLE (CODEEAN, CODEINTERNE, LIBELLE, PVTTC, PROMODU, PROMOAU, PROMOTTC) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                               -1, &brut, nullptr),
            "préparation");
    std::unique_ptr<sqlite3_stmt, TFinaliseRequete> insertion(brut);

    const QDate aujourdhui = Horloge::Maintenant().date();
    const QByteArray promoDu = aujourdhui.addDays(-1).toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    const QByteArray promoAu = aujourdhui.addDays(1).toString(QStringLiteral("yyyy-MM-dd 23:59:59")).toUtf8();
    for (int i = 0; i < Nombre; ++i) {
        const int genre = i % 10;
        const QByteArray code = (genre == 7 ? CodePoids(i / 10) : genre == 8 ? CodePrix(i / 10)
                                                                             : CodeNormal(i))
                                    .toUtf8();
        const QByteArray interne = CodeInterne(i).toUtf8();
        const QByteArray libelle = QStringLiteral("ARTICLE %1").arg(i).toUtf8();
        const double prix = 0.5 + (i % 5000) / 100.0;
        sqlite3_stmt *r = insertion.get();
        sqlite3_bind_text(r, 1, code.constData(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(r, 2, interne.constData(), static_cast<int>(interne.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(r, 3, libelle.constData(), static_cast<int>(libelle.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(r, 4, prix);
        if (i % 5 == 0) {
            sqlite3_bind_text(r, 5, promoDu.constData(), static_cast<int>(promoDu.size()), SQLITE_STATIC);
            sqlite3_bind_text(r, 6, promoAu.constData(), static_cast<int>(promoAu.size()), SQLITE_STATIC);
            sqlite3_bind_double(r, 7, prix * 0.8);
        } else {
            sqlite3_bind_null(r, 5);
            sqlite3_bind_null(r, 6);
            sqlite3_bind_null(r, 7);
        }
        Verifie(base.get(), sqlite3_step(r), "insertion");
        sqlite3_reset(r);
    }
    insertion.reset();
    Verifie(base.get(), sqlite3_exec(base.get(), "COMMIT", nullptr, nullptr, nullptr), "validation");
}

QString EnCache(int Nombre)
{
    const QString dossier = QDir(QDir::tempPath()).filePath(QStringLiteral("quillon-bench"));
    if (!QDir().mkpath(dossier))
        throw EErreur(QStringLiteral("Impossible de créer le dossier \"%1\"").arg(dossier));
    // The day is part of the name: the promotions run from yesterday to
    // tomorrow of the day the base was written.
    const QString nom = QStringLiteral("ARTICLES_v1_%1_%2.db").arg(Nombre).arg(Horloge::Maintenant().date().toString(QStringLiteral("yyyyMMdd")));
    const QString chemin = QDir(dossier).filePath(nom);
    if (QFile::exists(chemin))
        return chemin;
    const QString provisoire = chemin + QStringLiteral(".tmp");
    Genere(provisoire, Nombre);
    if (!QFile::rename(provisoire, chemin)) {
        QFile::remove(provisoire);
        if (!QFile::exists(chemin))
            throw EErreur(QStringLiteral("Impossible de renommer \"%1\"").arg(provisoire));
    }
    return chemin;
}

QString EnCacheOuArret(int Nombre)
{
    try {
        return EnCache(Nombre);
    } catch (const EErreur &e) {
        std::fprintf(stderr, "%s\n", e.Message.toUtf8().constData());
        std::exit(1);
    }
}
} // namespace BaseArticles
