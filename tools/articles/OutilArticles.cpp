#include "OutilArticles.h"

#include "CodesInconnus.h"
#include "Erreur.h"
#include "Nombres.h"
#include "UDataModule.h"
#include "Version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <optional>

namespace
{
QString Prix(const std::optional<double> &Valeur)
{
    return Valeur ? Nombres::Format000(*Valeur) : QStringLiteral("(vide)");
}

// A text of the base as `affiche` prints it: control characters written out,
// so that a label cannot drive the terminal.
QString OuVide(const QString &Texte)
{
    return Texte.isEmpty() ? QStringLiteral("(vide)") : Lisible(Texte);
}

// The files SQLite keeps beside a base: writing over one of them loses or
// damages the base as surely as writing over the base.
const char *const SuffixesBase[] = {"", "-wal", "-shm", "-journal"};

// True when `Cible` is the base or one of its log files, under any path: the
// same file (a symbolic or hard link, "..") or, for a file not yet there, the
// same name in the same folder.
bool EstLaBase(const QString &CheminBase, const QString &Cible)
{
    struct stat cible {};
    const bool existe = ::stat(QFile::encodeName(Cible).constData(), &cible) == 0;
    const QFileInfo infoCible(Cible);
    const QString nomCible = QDir(infoCible.absolutePath()).canonicalPath() + QLatin1Char('/') + infoCible.fileName();
    const QFileInfo infoBase(CheminBase);
    const QString dossierBase = QDir(infoBase.absolutePath()).canonicalPath();
    for (const char *suffixe : SuffixesBase) {
        const QString chemin = CheminBase + QLatin1String(suffixe);
        struct stat fichier {};
        if (existe && ::stat(QFile::encodeName(chemin).constData(), &fichier) == 0 && fichier.st_dev == cible.st_dev && fichier.st_ino == cible.st_ino)
            return true;
        if (!dossierBase.isEmpty() && nomCible == dossierBase + QLatin1Char('/') + infoBase.fileName() + QLatin1String(suffixe))
            return true;
    }
    return false;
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
        "      Prix en nombres décimaux avec virgule ou point (sans exposant) ; dates\n"
        "      AAAA-MM-JJ ou AAAA-MM-JJ HH:MM:SS ou vides. Un code ou un libellé ne peut\n"
        "      contenir aucun caractère de contrôle (tabulation, NUL, ESC...).\n"
        "      Un champ entre guillemets peut contenir \";\" (\"\" pour un guillemet) et garde\n"
        "      ses blancs. Un article déjà présent sous le même code EAN est remplacé.\n"
        "      Tout ou rien : si une ligne est rejetée, chaque rejet est listé avec son\n"
        "      numéro et rien n'est écrit. La progression s'affiche sur un terminal.\n"
        "  tarivue-articles exporte BASE FICHIER.csv\n"
        "      écrit toute la table, par code EAN, au format de l'import : réimporter\n"
        "      le fichier redonne la même table ; la base elle-même est refusée comme cible\n"
        "  tarivue-articles affiche BASE CODE\n"
        "      affiche l'article de ce code EAN (ou, à défaut, de ce code interne)\n"
        "  tarivue-articles inconnus BASE [--depuis AAAA-MM-JJ] [--csv]\n"
        "      liste les codes scannés aux bornes que la base ne connaissait pas, les plus\n"
        "      scannés d'abord, avec le nombre de scans, le premier et le dernier ; depuis\n"
        "      ce jour inclus avec --depuis ; en CSV séparé par \";\" avec --csv (colonnes\n"
        "      CODE;NOMBRE;PREMIER;DERNIER). Le contrôleur les garde dans\n"
        "      QUILLON_INCONNUS.db, à côté de la base des articles.\n"
        "\n"
        "BASE est le dossier du dossier comptable (par exemple \"/srv/quillon/$001\"), qui\n"
        "reçoit QUILLON_FICHIERS.db, ou directement un fichier .db.\n"
        "  tarivue-articles --aide | --help | -h    cette aide\n"
        "  tarivue-articles --version               la version\n"
        "Code de sortie : 0 réussi, 1 échec (fichier rejeté, article inconnu, base\n"
        "illisible), 2 usage incorrect.\n");
}

// A field of the CSV listing: between quotes when it holds the separator, a
// quote or a line break.
QString ChampCsv(const QString &Texte)
{
    if (!Texte.contains(QLatin1Char(';')) && !Texte.contains(QLatin1Char('"')) && !Texte.contains(QLatin1Char('\n')) && !Texte.contains(QLatin1Char('\r')))
        return Texte;
    QString echappe = Texte;
    return QLatin1Char('"') + echappe.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString Instant(const QDateTime &Moment)
{
    return Moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The unknown codes, as a table or as CSV.
void ListeCodesInconnus(const std::vector<TCodeInconnu> &Codes, bool Csv, QTextStream &Sortie)
{
    if (Csv) {
        Sortie << "CODE;NOMBRE;PREMIER;DERNIER\n";
        for (const TCodeInconnu &c : Codes)
            Sortie << ChampCsv(Lisible(c.Code)) << ';' << c.Nombre << ';' << Instant(c.Premier) << ';' << Instant(c.Dernier) << '\n';
        return;
    }
    if (Codes.empty()) {
        Sortie << QStringLiteral("Aucun code inconnu\n");
        return;
    }
    const QString titreCode = QStringLiteral("Code");
    const QString titreNombre = QStringLiteral("Scans");
    qsizetype largeurCode = titreCode.size();
    qsizetype largeurNombre = titreNombre.size();
    for (const TCodeInconnu &c : Codes) {
        largeurCode = std::max(largeurCode, Lisible(c.Code).size());
        largeurNombre = std::max(largeurNombre, QString::number(c.Nombre).size());
    }
    const auto ligne = [&](const QString &Code, const QString &Nombre, const QString &Premier, const QString &Dernier) {
        Sortie << Code.leftJustified(largeurCode) << "  " << Nombre.rightJustified(largeurNombre) << "  " << Premier.leftJustified(19) << "  " << Dernier
               << '\n';
    };
    ligne(titreCode, titreNombre, QStringLiteral("Premier scan"), QStringLiteral("Dernier scan"));
    for (const TCodeInconnu &c : Codes)
        ligne(Lisible(c.Code), QString::number(c.Nombre), Instant(c.Premier), Instant(c.Dernier));
}

// The options of "inconnus" after BASE, in any order. False on bad usage,
// told in `Erreur`.
bool LitOptionsInconnus(const QStringList &Options, std::optional<QDate> &Depuis, bool &Csv, QString &Erreur)
{
    static const QRegularExpression formeDate(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    for (qsizetype i = 0; i < Options.size(); ++i) {
        if (Options[i] == QLatin1String("--csv") && !Csv) {
            Csv = true;
        } else if (Options[i] == QLatin1String("--depuis") && !Depuis) {
            if (i + 1 >= Options.size()) {
                Erreur = QStringLiteral("--depuis attend une date AAAA-MM-JJ\n");
                return false;
            }
            const QString texte = Options[++i];
            const QDate date = QDate::fromString(texte, QStringLiteral("yyyy-MM-dd"));
            if (!formeDate.match(texte).hasMatch() || !date.isValid()) {
                Erreur = QStringLiteral("Date invalide pour --depuis : \"%1\" (attendu AAAA-MM-JJ, par exemple 2024-03-01)\n").arg(Lisible(texte));
                return false;
            }
            Depuis = date;
        } else {
            Erreur = QStringLiteral("Option inconnue ou répétée : \"%1\"\n").arg(Lisible(Options[i]));
            return false;
        }
    }
    return true;
}
} // namespace

int ImporteFichier(const QString &CheminBase, const QString &CheminCsv, const TSuiviImport &Suivi)
{
    QFile fichier(CheminCsv);
    if (!fichier.open(QIODevice::ReadOnly))
        throw EErreur(QStringLiteral("Impossible de lire \"%1\" : %2").arg(QDir::toNativeSeparators(CheminCsv), fichier.errorString()));
    const qint64 taille = fichier.size();

    // A base that this import creates goes again when the import fails,
    // with the files SQLite keeps beside it.
    struct TBaseCreee {
        QString Chemin;
        bool Garde = false;
        ~TBaseCreee()
        {
            if (!Chemin.isEmpty() && !Garde)
                for (const char *suffixe : SuffixesBase)
                    QFile::remove(Chemin + QLatin1String(suffixe));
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
            if (Suivi.Progression && Ligne - derniereLigne >= Suivi.LignesParProgression) {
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
        Suivi.Progression(std::max(taille, fichier.pos()), std::max(taille, fichier.pos()), derniereLigne);
    return ecrits;
}

int ExporteFichier(const QString &CheminBase, const QString &CheminCsv)
{
    if (EstLaBase(CheminBase, CheminCsv))
        throw EErreur(QStringLiteral("\"%1\" est la base des articles elle-même (ou un de ses journaux) : elle ne peut pas recevoir l'export")
                          .arg(QDir::toNativeSeparators(CheminCsv)));
    if (!QFileInfo::exists(CheminBase))
        throw EErreur(QStringLiteral("La base des articles \"%1\" est introuvable").arg(QDir::toNativeSeparators(CheminBase)));
    QSaveFile fichier(CheminCsv);
    if (!fichier.open(QIODevice::WriteOnly))
        throw EErreur(QStringLiteral("Impossible d'écrire \"%1\" : %2").arg(QDir::toNativeSeparators(CheminCsv), fichier.errorString()));
    QByteArray tampon = QByteArray(EnteteCsvComplet) + '\n';
    QStringList refus;
    int ecrits = 0;
    bool ecrit = true;
    ParcourtArticles(CheminBase, [&](const TLigneArticle &article, const QString &Defaut) {
        try {
            if (!Defaut.isEmpty())
                throw EErreur(Defaut);
            tampon += EcritLigneCsv(article);
            tampon += '\n';
            ++ecrits;
        } catch (const EErreur &e) {
            refus << QStringLiteral("  article \"%1\" : %2").arg(Lisible(article.CodeEAN), Lisible(e.Message));
        }
        if (tampon.size() >= (1 << 20) && ecrit) {
            ecrit = fichier.write(tampon) == tampon.size();
            tampon.clear();
        }
    });
    if (!refus.isEmpty()) {
        fichier.cancelWriting();
        throw EErreur(QStringLiteral("%1 article(s) ne peuvent pas s'écrire au format d'import, aucun fichier n'a été écrit :\n")
                          .arg(refus.size())
                      + refus.join(QLatin1Char('\n')));
    }
    if (!ecrit || fichier.write(tampon) != tampon.size() || !fichier.commit())
        throw EErreur(QStringLiteral("Impossible d'écrire \"%1\" : %2").arg(QDir::toNativeSeparators(CheminCsv), fichier.errorString()));
    return ecrits;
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
        || (commande == QLatin1String("affiche") && Arguments.size() == 3)
        || (commande == QLatin1String("inconnus") && Arguments.size() >= 2);
    std::optional<QDate> depuis;
    bool csv = false;
    QString erreurOptions;
    // A usage error is one line and a hint, not the whole usage.
    const QString indice = QStringLiteral("Pour l'aide : tarivue-articles --aide\n");
    if (usageValide && commande == QLatin1String("inconnus") && !LitOptionsInconnus(Arguments.mid(2), depuis, csv, erreurOptions)) {
        Erreurs << QStringLiteral("Usage incorrect : ") << erreurOptions << indice;
        return 2;
    }
    if (!usageValide) {
        const auto option = std::find_if(Arguments.begin(), Arguments.end(), [](const QString &a) { return a.startsWith(QLatin1Char('-')); });
        if (option != Arguments.end())
            Erreurs << QStringLiteral("Usage incorrect : option inconnue \"%1\"\n").arg(Lisible(*option));
        else if (commande.isEmpty())
            Erreurs << QStringLiteral("Usage incorrect : commande manquante (cree, importe, exporte, affiche ou inconnus)\n");
        else
            Erreurs << QStringLiteral("Usage incorrect : commande \"%1\" inconnue ou avec un mauvais nombre d'arguments\n").arg(Lisible(commande));
        Erreurs << indice;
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
                Erreurs << QStringLiteral("  ligne %1 : %2\n").arg(r.Ligne).arg(Lisible(r.Raison));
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
        } else if (commande == QLatin1String("inconnus")) {
            ListeCodesInconnus(LitCodesInconnus(CheminCodesInconnus(base), depuis), csv, Sortie);
        } else {
            const std::optional<TLigneArticle> a = LitArticle(base, Arguments[2]);
            if (!a) {
                Erreurs << QStringLiteral("Aucun article sous le code \"%1\"\n").arg(Lisible(Arguments[2]));
                return 1;
            }
            Sortie << QStringLiteral("Code EAN     : %1\n").arg(Lisible(a->CodeEAN))
                   << QStringLiteral("Code interne : %1\n").arg(OuVide(a->CodeInterne))
                   << QStringLiteral("Libellé      : %1\n").arg(OuVide(a->Libelle))
                   << QStringLiteral("Prix TTC     : %1\n").arg(Prix(a->PVTTC))
                   << QStringLiteral("Promo du     : %1\n").arg(OuVide(a->PromoDu))
                   << QStringLiteral("Promo au     : %1\n").arg(OuVide(a->PromoAu))
                   << QStringLiteral("Prix promo   : %1\n").arg(Prix(a->PromoTTC));
        }
    } catch (const EErreur &e) {
        Erreurs << Lisible(e.Message, true) << '\n';
        return 1;
    } catch (const std::bad_alloc &) {
        Erreurs << QStringLiteral("Mémoire insuffisante : la commande \"%1\" s'arrête, rien n'a été écrit\n").arg(commande);
        return 1;
    }
    return 0;
}
