#include "OutilArticles.h"

#include "AccesFichiers.h"
#include "CodesInconnus.h"
#include "ConfigurationTarivue.h"
#include "Csv.h"
#include "Erreur.h"
#include "ContexteRecherche.h"
#include "Nombres.h"
#include "Recherche.h"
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
#include <cerrno>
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

// Why a file could not be opened, in French: the system's reason `Numero`
// (errno), else Qt's when there is none.
QString RaisonFichier(int Numero, const QFileDevice &Fichier)
{
    switch (Numero) {
    case EACCES:
    case EPERM:
        return QStringLiteral("permission refusée (droits du fichier ou de son dossier pour ce compte)");
    case ENOENT: {
        const QString dossier = QFileInfo(Fichier.fileName()).absolutePath();
        return QFileInfo(dossier).isDir() ? QStringLiteral("le fichier n'existe pas")
                                          : QStringLiteral("le dossier \"%1\" n'existe pas").arg(QDir::toNativeSeparators(dossier));
    }
    case 0:
        return Fichier.errorString();
    default:
        return AccesFichiers::RaisonSysteme(Numero);
    }
}

QString Aide()
{
    return QStringLiteral(
        "Usage :\n"
        "  tarivue-articles cree BASE\n"
        "      crée la base des articles (la table ARTICLE) si elle n'existe pas\n"
        "  tarivue-articles importe BASE FICHIER.csv [--complet] [--encodage ENC]\n"
        "      importe un fichier CSV séparé par \";\" dont la première ligne nomme\n"
        "      les colonnes CODEEAN;CODEINTERNE;LIBELLE;PVTTC;PROMODU;PROMOAU;PROMOTTC\n"
        "      (dans n'importe quel ordre ; CODEEAN, LIBELLE et PVTTC obligatoires).\n"
        "      Prix en nombres décimaux avec virgule ou point (sans exposant) ; dates\n"
        "      AAAA-MM-JJ ou AAAA-MM-JJ HH:MM:SS ou vides. Un code ou un libellé ne peut\n"
        "      contenir aucun caractère de contrôle (tabulation, NUL, ESC...).\n"
        "      Un champ entre guillemets peut contenir \";\" (\"\" pour un guillemet) et garde\n"
        "      ses blancs. Un article déjà présent sous le même code EAN reçoit les\n"
        "      colonnes que le fichier nomme et garde les autres (code interne,\n"
        "      promotion) ; un nouvel article a vides les colonnes absentes.\n"
        "      --complet : le fichier donne toute la table, les articles qu'il ne nomme\n"
        "      pas sont supprimés. Encodage : UTF-8 ou Windows-1252 (CSV d'Excel),\n"
        "      reconnu seul ; --encodage utf-8 ou --encodage windows-1252 l'impose.\n"
        "      Tout ou rien : si une ligne est rejetée, chaque rejet est listé avec son\n"
        "      numéro et rien n'est écrit. Le bilan dit les articles créés, modifiés,\n"
        "      inchangés et supprimés. La progression s'affiche sur un terminal.\n"
        "  tarivue-articles supprime BASE CODE...\n"
        "      supprime les articles de ces codes EAN ; si l'un d'eux est inconnu, rien\n"
        "      n'est supprimé\n"
        "  tarivue-articles exporte BASE FICHIER.csv\n"
        "      écrit toute la table, par code EAN, au format de l'import : réimporter\n"
        "      le fichier redonne la même table ; la base elle-même est refusée comme cible\n"
        "  tarivue-articles affiche BASE CODE\n"
        "      affiche ce qu'une borne montre pour ce code : étiquettes prix et poids\n"
        "      décodées selon le PREFERENCES.INI du dossier, recherche selon le TYPE\n"
        "      RECHERCHE de Quillon_Borne.ini (à défaut, code EAN puis code interne)\n"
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

// A usage error's hint: the command's own form, and where the rest is.
QString IndiceUsage(const QString &Commande)
{
    static const char *const Formes[][2] = {
        {"cree", "cree BASE"},
        {"importe", "importe BASE FICHIER.csv [--complet] [--encodage ENC]"},
        {"supprime", "supprime BASE CODE..."},
        {"exporte", "exporte BASE FICHIER.csv"},
        {"affiche", "affiche BASE CODE"},
        {"inconnus", "inconnus BASE [--depuis AAAA-MM-JJ] [--csv]"},
    };
    for (const auto &forme : Formes)
        if (Commande == QLatin1String(forme[0]))
            return QStringLiteral("Usage incorrect : tarivue-articles %1 (tarivue-articles --aide pour l'aide)\n").arg(QLatin1String(forme[1]));
    return (Commande.isEmpty() ? QStringLiteral("Usage incorrect : une commande manque")
                               : QStringLiteral("Usage incorrect : commande inconnue \"%1\"").arg(Lisible(Commande)))
        + QStringLiteral(" (cree, importe, supprime, exporte, affiche, inconnus ; tarivue-articles --aide pour l'aide)\n");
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
            Sortie << Csv::Champ(Lisible(c.Code)) << ';' << c.Nombre << ';' << Instant(c.Premier) << ';' << Instant(c.Dernier) << '\n';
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

// An option refused: unknown, or given again. One line, as every usage error.
QString MessageOption(const QString &Option, const QStringList &Avant)
{
    return QStringLiteral("Usage incorrect : option %1 \"%2\" (tarivue-articles --aide pour l'aide)\n")
        .arg(Avant.contains(Option) ? QStringLiteral("répétée") : QStringLiteral("inconnue"), Lisible(Option));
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
            Erreur = MessageOption(Options[i], Options.mid(0, i));
            return false;
        }
    }
    return true;
}
// The options of "importe", anywhere after the command; `Positions` receives
// the other arguments. False on bad usage, told in `Erreur`.
bool LitOptionsImport(const QStringList &Arguments, TOptionsImport &Options, QStringList &Positions, QString &Erreur)
{
    bool encodage = false;
    for (qsizetype i = 0; i < Arguments.size(); ++i) {
        const QString &a = Arguments[i];
        if (a == QLatin1String("--complet") && !Options.Complet) {
            Options.Complet = true;
        } else if ((a == QLatin1String("--encodage") || a.startsWith(QLatin1String("--encodage="))) && !encodage) {
            const QString valeur = (a.contains(QLatin1Char('=')) ? a.section(QLatin1Char('='), 1) : Arguments.value(++i)).toLower();
            if (valeur == QLatin1String("utf-8") || valeur == QLatin1String("utf8")) {
                Options.Encodage = TEncodageCsv::Utf8;
            } else if (valeur == QLatin1String("windows-1252") || valeur == QLatin1String("cp1252")) {
                Options.Encodage = TEncodageCsv::Windows1252;
            } else {
                Erreur = QStringLiteral("--encodage attend utf-8 ou windows-1252%1\n")
                             .arg(i < Arguments.size() ? QStringLiteral(" (et non \"%1\")").arg(Lisible(valeur)) : QString());
                return false;
            }
            encodage = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            Erreur = MessageOption(a, Arguments.mid(0, i));
            return false;
        } else {
            Positions << a;
        }
    }
    return true;
}

// The article table as the controller's lookup sees it, over the tool's
// reading: keeps the row last found, whole, for `affiche`.
class TMagasinOutil final : public IMagasinArticles
{
public:
    explicit TMagasinOutil(QString CheminBase)
        : FBase(std::move(CheminBase))
    {
    }
    void Ouvre() override {}
    void Ferme() override {}
    bool EstOuvert() const override { return true; }
    std::optional<TFicheArticle> ChercheParEAN(const QString &Code) override { return Garde(LitArticleParEAN(FBase, Code)); }
    std::optional<TFicheArticle> ChercheParCodeInterne(const QString &Code) override
    {
        return Garde(LitArticleParCodeInterne(FBase, Code));
    }

    std::optional<TLigneArticle> Trouve;

private:
    std::optional<TFicheArticle> Garde(const std::optional<TLigneArticle> &Article)
    {
        Trouve = Article;
        if (!Article)
            return std::nullopt;
        return TFicheArticle{Article->Libelle, Article->PVTTC.value_or(0), DateHeure::DepuisIso(Article->PromoDu).value_or(0),
                             DateHeure::DepuisIso(Article->PromoAu).value_or(0), Article->PromoTTC.value_or(0)};
    }

    QString FBase;
};

const char *const TextesRecherche[] = {"par code EAN", "par code interne", "par code EAN puis par code interne", "par code interne puis par code EAN"};

// Shows what a kiosk scanning `Code` would be shown, by the controller's own
// lookup (RechercheArticle): the dossier's PREFERENCES.INI (price and weight
// labels) and, for a dossier folder "$CODE" of a suite base folder, the
// search mode of its Quillon_Borne.ini; else by EAN code, then internal code.
int AfficheArticle(const QString &Base, const QString &Code, QTextStream &Sortie, QTextStream &Erreurs)
{
    const QFileInfo dossier(QFileInfo(Base).absolutePath());
    TConfigurationTarivue configuration;
    configuration.TypeDeRecherche = RechercheEANPuisCodeInterne;
    const QString parametres = QDir(dossier.absolutePath()).filePath(QString::fromLatin1(TDM::NomFichierParametres));
    if (dossier.fileName().startsWith(QLatin1Char('$')) && QFileInfo::exists(parametres)) {
        configuration.LitParametres(parametres);
        if (configuration.TypeDeRecherche > RechercheCodeInternePuisEAN)
            configuration.Verifie(parametres);
    }
    if (!QFileInfo::exists(Base))
        throw EErreur(QStringLiteral("La base des articles \"%1\" est introuvable").arg(QDir::toNativeSeparators(Base)));
    configuration.LitPreferences(dossier.filePath());

    TMagasinOutil magasin(Base);
    const TResultatRecherche resultat = RechercheArticle(magasin, configuration.TypeDeRecherche, configuration.Preferences, Code);
    // The label as the lookup read it.
    QString etiquette;
    QString code = Code;
    double valeur = 0;
    bool euro = false;
    if (EstCodePrix(code, euro, configuration.Preferences)) {
        QString copie = code;
        double prix = 0;
        DecodeCodePrix(copie, prix, euro, configuration.Preferences);
        DecodeCodePrix(code, valeur, true, configuration.Preferences); // the digits as they stand
        etiquette = euro ? QStringLiteral("prix de %1 euros").arg(Nombres::Format000(valeur))
                         : QStringLiteral("prix de %1 francs, soit %2 euros").arg(Nombres::Format000(valeur), Nombres::Format000(prix));
    } else if (EstCodePoids(code, configuration.Preferences)) {
        DecodeCodePoids(code, valeur, configuration.Preferences);
        etiquette = QStringLiteral("poids de %1 kg").arg(QString::number(valeur, 'f', 3));
    }
    if (!resultat.Article) {
        Erreurs << QStringLiteral("Aucun article sous le code \"%1\"").arg(Lisible(Code));
        if (!etiquette.isEmpty())
            Erreurs << QStringLiteral(" (étiquette : %1 ; article cherché sous le code EAN %2)").arg(etiquette, Lisible(resultat.CodeNormalise));
        else
            Erreurs << QStringLiteral(" (recherche %1)").arg(QLatin1String(TextesRecherche[configuration.TypeDeRecherche]));
        Erreurs << '\n';
        return 1;
    }
    const TLigneArticle &a = *magasin.Trouve;
    if (!etiquette.isEmpty())
        Sortie << QStringLiteral("Étiquette    : %1\n").arg(etiquette);
    Sortie << QStringLiteral("Code EAN     : %1\n").arg(Lisible(a.CodeEAN)) << QStringLiteral("Code interne : %1\n").arg(OuVide(a.CodeInterne))
           << QStringLiteral("Libellé      : %1\n").arg(OuVide(a.Libelle)) << QStringLiteral("Prix TTC     : %1\n").arg(Prix(a.PVTTC))
           << QStringLiteral("Promo du     : %1\n").arg(OuVide(a.PromoDu)) << QStringLiteral("Promo au     : %1\n").arg(OuVide(a.PromoAu))
           << QStringLiteral("Prix promo   : %1\n").arg(Prix(a.PromoTTC));
    if (!etiquette.isEmpty())
        Sortie << QStringLiteral("À la borne   : %1%2\n")
                      .arg(Nombres::Format000(resultat.Article->PVTTC),
                           EnPromo(*resultat.Article) ? QStringLiteral(", en promotion %1").arg(Nombres::Format000(resultat.Article->PromoTTC)) : QString());
    return 0;
}

// What an import did, in one line, and how it read the file.
QString BilanImport(const TBilanImport &Bilan, const QString &Base)
{
    QString texte = QStringLiteral("%1 article(s) importé(s) dans %2 : %3 créé(s), %4 modifié(s), %5 inchangé(s), %6 supprimé(s)\n")
                        .arg(Bilan.Ecrits())
                        .arg(QDir::toNativeSeparators(Base))
                        .arg(Bilan.Crees)
                        .arg(Bilan.Modifies)
                        .arg(Bilan.Inchanges)
                        .arg(Bilan.Supprimes);
    if (Bilan.Lu.Encodage == TEncodageCsv::Windows1252 && Bilan.Lu.Ligne > 0)
        texte += QStringLiteral("Fichier lu en Windows-1252 : sa ligne %1 n'est pas de l'UTF-8 (--encodage utf-8 ou --encodage windows-1252 "
                                "impose l'encodage)\n")
                     .arg(Bilan.Lu.Ligne);
    return texte;
}
} // namespace

TBilanImport ImporteFichier(const QString &CheminBase, const QString &CheminCsv, const TSuiviImport &Suivi, const TOptionsImport &Options)
{
    if (QFileInfo(CheminCsv).isDir())
        throw EErreur(QStringLiteral("\"%1\" est un dossier, pas un fichier d'articles (la commande est : importe BASE FICHIER.csv)")
                          .arg(QDir::toNativeSeparators(CheminCsv)));
    QFile fichier(CheminCsv);
    errno = 0;
    if (!fichier.open(QIODevice::ReadOnly))
        throw EErreur(QStringLiteral("Impossible de lire \"%1\" : %2").arg(QDir::toNativeSeparators(CheminCsv), RaisonFichier(errno, fichier)));
    const qint64 taille = fichier.size();
    // A file still being written (a back office's export not yet finished)
    // or rewritten in place while it is read would be imported in part: with
    // --complet, the articles of the part not read would go.
    struct stat etatAvant {};
    const bool ordinaire = ::fstat(fichier.handle(), &etatAvant) == 0 && S_ISREG(etatAvant.st_mode);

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
    TParcoursCsv parcours;
    parcours.Encodage = Options.Encodage;
    parcours.Entete = [&](const TEnteteCsv &Entete) { ecriture->Colonnes(Entete); };
    parcours.Article = [&](int Ligne, const TLigneArticle &a) {
        if (const std::optional<int> premiere = ecriture->Ecrit(a, Ligne))
            rejette({Ligne, QStringLiteral("code EAN %1 déjà donné ligne %2").arg(a.CodeEAN).arg(*premiere)});
        else
            ++ecrits;
        if (Suivi.Progression && Ligne - derniereLigne >= Suivi.LignesParProgression) {
            derniereLigne = Ligne;
            Suivi.Progression(fichier.pos(), taille, Ligne);
        }
    };
    parcours.Rejet = rejette;
    TBilanImport bilan;
    try {
        bilan.Lu = ParcourtCsv(fichier, parcours);
    } catch (const EErreur &e) {
        // The base could not be written: no line is at fault.
        ecriture.reset();
        throw EErreur(e.Message + QStringLiteral(" ; rien n'a été importé"));
    }
    if (fichier.error() != QFileDevice::NoError)
        throw EErreur(QStringLiteral("Impossible de lire \"%1\" : %2").arg(QDir::toNativeSeparators(CheminCsv), fichier.errorString()));
    struct stat etatApres {};
    if (ordinaire && ::fstat(fichier.handle(), &etatApres) == 0
        && (etatApres.st_size != etatAvant.st_size || etatApres.st_mtim.tv_sec != etatAvant.st_mtim.tv_sec
            || etatApres.st_mtim.tv_nsec != etatAvant.st_mtim.tv_nsec)) {
        ecriture.reset();
        throw EErreur(QStringLiteral("\"%1\" a changé pendant sa lecture (un programme l'écrit-il encore ?) : rien n'a été importé ; "
                                     "relancez l'import quand le fichier est complet")
                          .arg(QDir::toNativeSeparators(CheminCsv)));
    }
    if (rejets > 0) {
        ecriture.reset(); // rolled back and closed before the file may go
        throw EErreur(QStringLiteral("%1 ligne(s) rejetée(s) dans \"%2\", rien n'a été importé%3")
                          .arg(rejets)
                          .arg(QDir::toNativeSeparators(CheminCsv), liste.isEmpty() ? QString() : QLatin1String(" :") + liste));
    }
    if (Options.Complet) {
        if (ecrits == 0)
            throw EErreur(QStringLiteral("\"%1\" ne contient aucun article : importé en entier (--complet), il viderait la base ; rien n'a été importé")
                              .arg(QDir::toNativeSeparators(CheminCsv)));
        ecriture->SupprimeAbsents();
    }
    static_cast<TBilanEcriture &>(bilan) = ecriture->Bilan();
    ecriture->Valide();
    baseCreee.Garde = true;
    if (Suivi.Progression)
        Suivi.Progression(std::max(taille, fichier.pos()), std::max(taille, fichier.pos()), derniereLigne);
    return bilan;
}

int ExporteFichier(const QString &CheminBase, const QString &CheminCsv)
{
    if (EstLaBase(CheminBase, CheminCsv))
        throw EErreur(QStringLiteral("\"%1\" est la base des articles elle-même (ou un de ses journaux) : elle ne peut pas recevoir l'export")
                          .arg(QDir::toNativeSeparators(CheminCsv)));
    if (!QFileInfo::exists(CheminBase))
        throw EErreur(QStringLiteral("La base des articles \"%1\" est introuvable").arg(QDir::toNativeSeparators(CheminBase)));
    // A regular file is written beside its target and renamed over it at
    // the end; a pipe, a terminal or a device that exists (/dev/stdout, a
    // FIFO) is written to as it is, all at once at the end, rather than
    // replaced by a regular file that nobody reads.
    struct stat cible {};
    const bool direct = ::stat(QFile::encodeName(CheminCsv).constData(), &cible) == 0 && !S_ISREG(cible.st_mode) && !S_ISDIR(cible.st_mode);
    QSaveFile remplace(CheminCsv);
    QFile flux(CheminCsv);
    QFileDevice &fichier = direct ? static_cast<QFileDevice &>(flux) : remplace;
    errno = 0;
    if (!fichier.open(QIODevice::WriteOnly))
        throw EErreur(QStringLiteral("Impossible d'écrire \"%1\" : %2").arg(QDir::toNativeSeparators(CheminCsv), RaisonFichier(errno, fichier)));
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
        if (tampon.size() >= (1 << 20) && ecrit && !direct) {
            ecrit = fichier.write(tampon) == tampon.size();
            tampon.clear();
        }
    });
    if (!refus.isEmpty()) {
        if (!direct)
            remplace.cancelWriting();
        throw EErreur(QStringLiteral("%1 article(s) ne peuvent pas s'écrire au format d'import, aucun fichier n'a été écrit :\n")
                          .arg(refus.size())
                      + refus.join(QLatin1Char('\n')));
    }
    errno = 0;
    if (!ecrit || fichier.write(tampon) != tampon.size() || !(direct ? flux.flush() : remplace.commit()))
        throw EErreur(QStringLiteral("Impossible d'écrire \"%1\" : %2").arg(QDir::toNativeSeparators(CheminCsv), RaisonFichier(errno, fichier)));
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
    TOptionsImport optionsImport;
    QStringList positionsImport;
    QString erreurImport;
    if (commande == QLatin1String("importe") && !LitOptionsImport(Arguments.mid(1), optionsImport, positionsImport, erreurImport)) {
        Erreurs << erreurImport << (erreurImport.startsWith(QLatin1String("Usage incorrect")) ? QString() : IndiceUsage(commande));
        return 2;
    }
    const bool usageValide = (commande == QLatin1String("cree") && Arguments.size() == 2)
        || (commande == QLatin1String("importe") && positionsImport.size() == 2)
        || (commande == QLatin1String("supprime") && Arguments.size() >= 3)
        || (commande == QLatin1String("exporte") && Arguments.size() == 3)
        || (commande == QLatin1String("affiche") && Arguments.size() == 3)
        || (commande == QLatin1String("inconnus") && Arguments.size() >= 2);
    std::optional<QDate> depuis;
    bool csv = false;
    QString erreurOptions;
    if (usageValide && commande == QLatin1String("inconnus") && !LitOptionsInconnus(Arguments.mid(2), depuis, csv, erreurOptions)) {
        Erreurs << erreurOptions << (erreurOptions.startsWith(QLatin1String("Usage incorrect")) ? QString() : IndiceUsage(commande));
        return 2;
    }
    if (!usageValide) {
        const auto option = std::find_if(Arguments.begin(), Arguments.end(), [](const QString &a) { return a.startsWith(QLatin1Char('-')); });
        if (option != Arguments.end())
            Erreurs << QStringLiteral("Usage incorrect : option inconnue \"%1\" (tarivue-articles --aide pour l'aide)\n").arg(Lisible(*option));
        else
            Erreurs << IndiceUsage(commande);
        return 2;
    }
    const QString base = CheminBaseArticles(commande == QLatin1String("importe") ? positionsImport[0] : Arguments[1]);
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
                    Erreurs << QStringLiteral("Lignes rejetées dans \"%1\" :\n").arg(QDir::toNativeSeparators(positionsImport[1]));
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
                const TBilanImport bilan = ImporteFichier(base, positionsImport[1], suivi, optionsImport);
                if (Progression)
                    Erreurs << effaceLigne;
                Erreurs.flush();
                Sortie << BilanImport(bilan, base);
            } catch (const EErreur &) {
                if (Progression)
                    Erreurs << effaceLigne;
                throw;
            }
        } else if (commande == QLatin1String("exporte")) {
            const int n = ExporteFichier(base, Arguments[2]);
            Sortie << QStringLiteral("%1 article(s) exporté(s) dans %2\n").arg(n).arg(QDir::toNativeSeparators(Arguments[2]));
        } else if (commande == QLatin1String("supprime")) {
            const int n = SupprimeArticles(base, Arguments.mid(2));
            Sortie << QStringLiteral("%1 article(s) supprimé(s) de %2\n").arg(n).arg(QDir::toNativeSeparators(base));
        } else if (commande == QLatin1String("inconnus")) {
            const QString fichier = CheminCodesInconnus(base);
            // The controller creates the file at the first unknown code:
            // in a dossier folder that exists, no file means none yet.
            if (!QFileInfo::exists(fichier) && QFileInfo(QFileInfo(fichier).absolutePath()).isDir()) {
                if (csv)
                    Sortie << "CODE;NOMBRE;PREMIER;DERNIER\n";
                else
                    Sortie << QStringLiteral("Aucun code inconnu enregistré : aucune borne n'a encore scanné de code absent de la base (%1 "
                                             "n'existe pas encore)\n")
                                  .arg(QDir::toNativeSeparators(fichier));
            } else {
                ListeCodesInconnus(LitCodesInconnus(fichier, depuis), csv, Sortie);
            }
        } else {
            return AfficheArticle(base, Arguments[2], Sortie, Erreurs);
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
