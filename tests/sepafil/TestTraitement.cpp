#include "Commutateurs.h"
#include "Convertisseur.h"
#include "OutilsSepafil.h"
#include "SourcesSepafil.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>
#include <ostream>

using namespace OutilsSepafil;
using namespace SourcesSepafil;

namespace
{
const QString Ancien = QStringLiteral("ANCIEN");
const QString PrefixeVirement = QStringLiteral("Une exception est survenue dans la fonction [TFFichePrincipale.Virement] ->  ");
const QString PrefixePrelevement = QStringLiteral("Une Exception est survenue dans la fonction [TFFichePrincipale.Prelevement] -> ");
const QString PrefixeRun = QStringLiteral("Une exception est survenue dans la fonction [TFFichePrincipale.Run] -> ");

// One run from the command line to the exit code. In parameters and expected
// texts, {S} and {C} stand for the source and target paths. The target holds
// "ANCIEN" before the run; it is either replaced by a SEPA file or left as it was.
struct CasTraitement {
    const char *Nom;
    std::vector<std::string> Parametres;
    std::optional<QByteArray> Source; // nothing: no source file on disk
    bool Resultat;
    bool CibleEcrite;
    QStringList Fenetres;
    QStringList SortieErreur;
};

// Test names in ctest show the case's name rather than its bytes.
void PrintTo(const CasTraitement &Cas, std::ostream *Sortie)
{
    *Sortie << Cas.Nom;
}

class Traitement : public testing::TestWithParam<CasTraitement>
{
protected:
    QTemporaryDir Dossier;
    QString Source = Dossier.filePath(QStringLiteral("source.txt"));
    QString Cible = Dossier.filePath(QStringLiteral("cible.xml"));

    QString Remplace(QString texte) const
    {
        return texte.replace(QStringLiteral("{S}"), Source).replace(QStringLiteral("{C}"), Cible);
    }
};

TEST_P(Traitement, CodeDeSortieFichiersEtMessages)
{
    const CasTraitement &cas = GetParam();
    if (cas.Source)
        Ecrit(Source, *cas.Source);
    Ecrit(Cible, Ancien.toUtf8());
    QByteArrayList parametres;
    // The bytes as typed, the paths put in.
    for (const std::string &p : cas.Parametres)
        parametres << QByteArray::fromStdString(p).replace("{S}", QFile::encodeName(Source)).replace("{C}", QFile::encodeName(Cible));

    TAffichageEnregistre affichage;
    EXPECT_EQ(LanceTraitement(parametres, affichage), cas.Resultat);

    QStringList fenetres;
    for (const QString &f : cas.Fenetres)
        fenetres << Remplace(f);
    QStringList sortie;
    for (const QString &s : cas.SortieErreur)
        sortie << Remplace(s);
    EXPECT_EQ(affichage.Fenetres, fenetres);
    EXPECT_EQ(affichage.SortieErreur, sortie);

    const QByteArray cible = Lit(Cible);
    if (cas.CibleEcrite) {
        EXPECT_TRUE(cible.startsWith("<?xml")) << cible.left(60).toStdString();
        EXPECT_TRUE(Analyse(cible).Erreur.isEmpty());
    } else {
        EXPECT_EQ(cible, Ancien.toUtf8());
    }
    QStringList attendus{QStringLiteral("cible.xml")};
    if (cas.Source)
        attendus.append(QStringLiteral("source.txt"));
    EXPECT_EQ(Contenu(Dossier.path()), attendus) << "no temporary file may stay";
}

const QString Termine = QStringLiteral("Information: Traitement terminé.");
// After a file was written, the window tells what it holds.
QString TermineAvec(const QString &bilan)
{
    return Termine + QStringLiteral("\r\r") + bilan;
}
const QString BilanVirementValide = QStringLiteral("Virements SEPA, version 2009 (pain.001.001.03)\r2 transaction(s), montant total 12.75 EUR\rDate d'exécution demandée : 2024-06-03");
const QString BilanPrelevementValide = QStringLiteral("Prélèvements SEPA de base (CORE), version 2009 (pain.008.001.02)\r1 transaction(s), montant total 45.00 EUR\r"
                                                      "Date d'encaissement demandée : 2024-06-05\r  RCUR : 1 transaction(s), 45.00 EUR");
const QString SourceAbsente = QStringLiteral("Le fichier source n'est pas renseigné !\r-SFichierSource");
const QString CibleAbsente = QStringLiteral("Le fichier cible n'est pas renseigné !\r-CFichierCible");
const QString Principale = QStringLiteral("Principale");

QString Erreur(const QString &texte)
{
    return QStringLiteral("Erreur: ") + texte;
}

QString VersionInconnue(const QString &parametre)
{
    return QStringLiteral("Version SEPA inconnue : « %1 »").arg(parametre);
}
const QString VersionsConnues = QStringLiteral("-V2009 (pain.001.001.03, pain.008.001.02) ou -V2019 (pain.001.001.09, pain.008.001.08)");

// The header ends at line `derniere` of `lignes`.
QString EnteteCourte(int derniere, int lignes)
{
    return QStringLiteral("ligne absente : le fichier s'arrête à la ligne %1, l'en-tête en a %2 (une valeur par ligne) avant les transactions ; complétez l'en-tête")
        .arg(derniere)
        .arg(lignes);
}

const QString ChampsVirement = QStringLiteral("5 (référence de bout en bout | montant | BIC de la banque du créancier | nom du créancier | IBAN du créancier)");
const QString ChampsPrelevement = QStringLiteral("7 (référence de bout en bout | montant | BIC de la banque du débiteur | nom du débiteur | IBAN du débiteur | "
                                                 "date de signature du mandat | référence unique du mandat)");

QString ChampsAbsents(int champs, const QString &requis)
{
    return QStringLiteral("champ absent : la ligne a %1 champ(s) séparé(s) par « | », une transaction en a au moins %2 ; complétez la ligne, ou retirez-la si ce "
                          "n'est pas une transaction")
        .arg(champs)
        .arg(requis);
}

QStringList Usage()
{
    return Commutateurs::TexteAide().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

const QByteArray VirementValide = Virement({LigneVirement("10.5"), LigneVirement("2.25", "E2E-2")});
const QByteArray PrelevementValide = Prelevement({LignePrelevement("45.00")});

INSTANTIATE_TEST_SUITE_P(
    Sepafil, Traitement,
    testing::Values(
        CasTraitement{"SansParametre", {}, VirementValide, false, false, {}, {}},
        CasTraitement{"VirementSilencieux", {"-S{S}", "-C{C}"}, VirementValide, true, true, {}, {}},
        CasTraitement{"PrelevementSilencieux", {"-C{C}", "-S{S}"}, PrelevementValide, true, true, {}, {}},
        CasTraitement{"CommutateursEnMinuscules", {"-s{S}", "-c{C}"}, VirementValide, true, true, {}, {}},
        CasTraitement{"DeuxiemeSourceRetenue", {"-S/nulle/part.txt", "-S{S}", "-C{C}"}, VirementValide, true, true, {}, {}},
        // "-INST" asks for what this run would not do: nothing is done.
        // One letter of a switch without a value, then more: no switch of this program.
        CasTraitement{"CommutateurSansValeurSuivi", {"-Force", "-S{S}", "-C{C}"}, VirementValide, false, false, {}, QStringList{QStringLiteral("Commutateur inconnu : « -Force » ; rien n'est fait")} + Usage()},
        CasTraitement{"CommutateurSansValeurSuiviLatin", {"-S{S}", "-C{C}", "-Latin1", "-FR"}, VirementValide, false, false, {}, QStringList{QStringLiteral("Commutateur inconnu : « -Latin1 » ; rien n'est fait")} + Usage()},
        CasTraitement{"DialogueEnToutesLettres", {"-S{S}", "-C{C}", "-Dialogue"}, VirementValide, false, false, {}, QStringList{QStringLiteral("Commutateur inconnu : « -Dialogue » ; rien n'est fait")} + Usage()},
        CasTraitement{"B2BSuivi", {"-S{S}", "-C{C}", "-b2b"}, PrelevementValide, false, false, {}, QStringList{QStringLiteral("Commutateur inconnu : « -b2b » ; rien n'est fait")} + Usage()},
        // A long switch with one dash: the one meant.
        CasTraitement{"LotAvecUnTiret", {"-lot=oui", "-S{S}", "-C{C}"}, VirementValide, false, false, {}, QStringList{QStringLiteral("Commutateur inconnu : « -lot=oui » ; rien n'est fait (vouliez-vous dire « --lot=oui » ?)")} + Usage()},
        CasTraitement{"LotAvecUnTiretEtMajuscule", {"-S{S}", "-C{C}", "-Lot=non"}, VirementValide, false, false, {}, QStringList{QStringLiteral("Commutateur inconnu : « -Lot=non » ; rien n'est fait (vouliez-vous dire « --lot=non » ?)")} + Usage()},
        CasTraitement{"LotSansValeurAvecUnTiret", {"-S{S}", "-C{C}", "-lot"}, VirementValide, false, false, {}, QStringList{QStringLiteral("Commutateur inconnu : « -lot » ; rien n'est fait (vouliez-vous dire « --lot=oui » ou « --lot=non » ?)")} + Usage()},
        CasTraitement{"VerifieAvecUnTiret", {"-verifie", "-S{S}"}, VirementValide, false, false, {}, QStringList{QStringLiteral("Commutateur inconnu : « -verifie » ; rien n'est fait (vouliez-vous dire « --verifie » ?)")} + Usage()},
        CasTraitement{"SlevAvecUnTiret", {"-S{S}", "-C{C}", "-slev"}, VirementValide, false, false, {}, QStringList{QStringLiteral("Commutateur inconnu : « -slev » ; rien n'est fait (vouliez-vous dire « --slev » ?)")} + Usage()},
        CasTraitement{"CommutateurInconnuRefuse", {"-INST", "-S{S}", "-C{C}"}, VirementValide, false, false, {}, QStringList{QStringLiteral("Commutateur inconnu : « -INST » ; rien n'est fait")} + Usage()},
        // An accented switch echoed as typed: UTF-8 from a UTF-8 terminal, Windows-1252 otherwise.
        CasTraitement{"CommutateurAccentueEnUtf8", {"-S{S}", "-C{C}", "--s\xC3\xA9pa"}, VirementValide, false, false, {}, QStringList{QStringLiteral("Commutateur inconnu : « --sépa » ; rien n'est fait")} + Usage()},
        CasTraitement{"CommutateurAccentueEnWindows1252", {"-S{S}", "-C{C}", "--s\xE9pa\x80"}, VirementValide, false, false, {}, QStringList{QStringLiteral("Commutateur inconnu : « --sépa€ » ; rien n'est fait")} + Usage()},
        CasTraitement{"ParametreSansCommutateurRefuse", {"-S{S}", "-C{C}", "/X", "--verbeux"}, VirementValide, false, false, {}, QStringList{QStringLiteral("Commutateur inconnu : « /X » ; rien n'est fait")} + Usage()},
        // Echoed as the terminal typed it (UTF-8), not read as Windows-1252.
        CasTraitement{"CommutateurAccentueCiteTelQuel", {"-Émetteur", "-S{S}", "-C{C}"}, VirementValide, false, false, {}, QStringList{QStringLiteral("Commutateur inconnu : « -Émetteur » ; rien n'est fait")} + Usage()},
        CasTraitement{"DialogueReussi", {"-S{S}", "-d", "-C{C}"}, VirementValide, false, true, {Principale, TermineAvec(BilanVirementValide)}, {}},
        CasTraitement{"DialoguePlacePartout", {"-S{S}", "-C{C}", "-d"}, PrelevementValide, false, true, {Principale, TermineAvec(BilanPrelevementValide)}, {}},
        CasTraitement{"SourceNueEnDialogue", {"-D", "-S", "-C{C}"}, VirementValide, false, false, {QStringLiteral("Information: ") + SourceAbsente}, {}},
        CasTraitement{"SourceNueSilencieuse", {"-S", "-C{C}"}, VirementValide, false, false, {}, {QStringLiteral("Le fichier source n'est pas renseigné !"), QStringLiteral("-SFichierSource")}},
        CasTraitement{"CibleAbsenteEnDialogue", {"-D", "-S{S}"}, VirementValide, false, false, {QStringLiteral("Information: ") + CibleAbsente}, {}},
        CasTraitement{"SourceInexistante", {"-S{S}", "-C{C}"}, std::nullopt, false, false, {}, {PrefixeRun + QStringLiteral("Impossible d'ouvrir le fichier \"{S}\" : le fichier n'existe pas")}},
        CasTraitement{"SourceInexistanteEnDialogue", {"-D", "-S{S}", "-C{C}"}, std::nullopt, false, false, {Principale, Erreur(PrefixeRun + QStringLiteral("Impossible d'ouvrir le fichier \"{S}\" : le fichier n'existe pas"))}, {}},
        CasTraitement{"SourceVide", {"-D", "-S{S}", "-C{C}"}, QByteArray(), false, false, {Principale, Erreur(QStringLiteral("Le fichier source est vide ou n'existe pas !"))}, {}},
        CasTraitement{"SourceFaiteDUnBOM", {"-S{S}", "-C{C}"}, QByteArray("\xEF\xBB\xBF"), false, false, {}, {QStringLiteral("Le fichier source est vide ou n'existe pas !")}},
        CasTraitement{"VirementDeHuitLignes", {"-D", "-S{S}", "-C{C}"}, Fichier(EnteteVirement().mid(0, 8)), false, false, {Principale, Erreur(PrefixeVirement + EnteteCourte(8, 9) + QStringLiteral("\rligne 9, BIC de la banque du débiteur")), Termine}, {}},
        CasTraitement{"PrelevementDeNeufLignes", {"-D", "-S{S}", "-C{C}"}, Fichier(EntetePrelevement().mid(0, 9)), false, false, {Principale, Erreur(PrefixePrelevement + EnteteCourte(9, 10) + QStringLiteral("\rligne 10, identifiant créancier SEPA")), Termine}, {}},
        // A decimal comma: listed with the other errors, with the number to write.
        CasTraitement{"VirgulePourDecimale", {"-S{S}", "-C{C}"}, Virement({LigneVirement("12,50"), LigneVirement("1.00", "E2E//2")}), false, false, {}, {QStringLiteral("Erreur : ligne 10, champ 2 (montant) : montant écrit avec une virgule : écrire 12.50, avec un point pour les décimales : « 12,50 »"), QStringLiteral("Erreur : ligne 11, champ 1 (référence de bout en bout) : identifiant qui commence ou finit par « / » ou contient « // », ce que les banques refusent : « E2E//2 »"), PrefixeVirement + QStringLiteral("2 erreur(s) dans le fichier source : aucun fichier écrit")}},
        CasTraitement{"MontantInvalideEnDialogue", {"-D", "-S{S}", "-C{C}"}, Prelevement({LignePrelevement("1 000,00")}), false, false, {Principale, Erreur(PrefixePrelevement + QStringLiteral("1 erreur(s) dans le fichier source : aucun fichier écrit\rligne 11, champ 2 (montant) : montant écrit avec une virgule : écrire 1000.00, avec un point pour les décimales et sans séparateur de milliers : « 1 000,00 »")), Termine}, {QStringLiteral("Erreur : ligne 11, champ 2 (montant) : montant écrit avec une virgule : écrire 1000.00, avec un point pour les décimales et sans séparateur de milliers : « 1 000,00 »")}},
        CasTraitement{"MontantQuiNEstPasUnNombre", {"-S{S}", "-C{C}"}, Virement({LigneVirement("douze")}), false, false, {}, {QStringLiteral("Erreur : ligne 10, champ 2 (montant) : montant d'une forme refusée par le schéma (chiffres et \".\" seulement, sans exposant) : « douze »"), PrefixeVirement + QStringLiteral("1 erreur(s) dans le fichier source : aucun fichier écrit")}},
        // What editors and spreadsheets leave: ignored, with a warning.
        CasTraitement{"LigneBlancheParmiLesTransactions", {"-S{S}", "-C{C}"}, Virement({LigneVirement("1"), " \t", LigneVirement("2", "E2E-2")}), true, true, {}, {QStringLiteral("Avertissement : ligne 11 : ligne vide ignorée")}},
        CasTraitement{"DeuxSautsDeLigneALaFin", {"-S{S}", "-C{C}"}, Virement({LigneVirement("1")}) + "\r\n", true, true, {}, {QStringLiteral("Avertissement : ligne 11 : ligne vide ignorée")}},
        CasTraitement{"CtrlZALaFin", {"-S{S}", "-C{C}"}, Virement({LigneVirement("1")}) + "\x1A", true, true, {}, {QStringLiteral("Avertissement : ligne 11 : ligne vide ignorée")}},
        CasTraitement{"CtrlZCollePasALaLigne", {"-S{S}", "-C{C}"}, Virement({LigneVirement("1")}).chopped(2) + "\x1A", true, true, {}, {}},
        CasTraitement{"EspaceInsecableOuSautDePage", {"-S{S}", "-C{C}"}, Virement({LigneVirement("1"), "\xA0", "\f", LigneVirement("2", "E2E-2")}), true, true, {}, {QStringLiteral("Avertissement : ligne 11 : ligne vide ignorée"), QStringLiteral("Avertissement : ligne 12 : ligne vide ignorée")}},
        // What is not a transaction: what is wrong, and what to do.
        CasTraitement{"LigneDeCommentaire", {"-S{S}", "-C{C}"}, Virement({LigneVirement("1"), "#commentaire"}), false, false, {}, {PrefixeVirement + QStringLiteral("ligne 11, montant : ") + ChampsAbsents(1, ChampsVirement)}},
        CasTraitement{"BarreSeule", {"-S{S}", "-C{C}"}, Prelevement({"|"}), false, false, {}, {PrefixePrelevement + QStringLiteral("ligne 11, BIC de la banque du débiteur : ") + ChampsAbsents(2, ChampsPrelevement)}},
        CasTraitement{"VirementAQuatreChamps", {"-S{S}", "-C{C}"}, Virement({"E2E|1.00|BNPAFRPP|Creancier"}), false, false, {}, {PrefixeVirement + QStringLiteral("ligne 10, IBAN du créancier : ") + ChampsAbsents(4, ChampsVirement)}},
        CasTraitement{"PrelevementASixChamps", {"-S{S}", "-C{C}"}, Prelevement({LignePrelevement("1.00").left(LignePrelevement("1.00").lastIndexOf('|'))}), false, false, {}, {PrefixePrelevement + QStringLiteral("ligne 11, référence unique du mandat : ") + ChampsAbsents(6, ChampsPrelevement)}},
        CasTraitement{"ErreursEnDialogue", {"-D", "-S{S}", "-C{C}"}, Virement({LigneVirement("0.00"), LigneVirement("1.00", "E2E//2")}), false, false, {Principale, Erreur(PrefixeVirement + QStringLiteral("2 erreur(s) dans le fichier source : aucun fichier écrit\r"
                                                                                                                                                                                                            "ligne 10, champ 2 (montant) : montant nul, les banques veulent au moins 0.01 : « 0.00 »\r"
                                                                                                                                                                                                            "ligne 11, champ 1 (référence de bout en bout) : identifiant qui commence ou finit par « / » ou contient « // », ce que les banques refusent : « E2E//2 »")),
                                                                                                                                                        Termine},
                      {QStringLiteral("Erreur : ligne 10, champ 2 (montant) : montant nul, les banques veulent au moins 0.01 : « 0.00 »"), QStringLiteral("Erreur : ligne 11, champ 1 (référence de bout en bout) : identifiant qui commence ou finit par « / » ou contient « // », ce que les banques refusent : « E2E//2 »")}},
        CasTraitement{"VirementASixChamps", {"-S{S}", "-C{C}"}, Virement({LigneVirement("1.00") + "|en trop"}), true, true, {}, {}},
        // clang-format off
        CasTraitement{"CaractereDeControle", {"-S{S}", "-C{C}"}, Virement({LigneVirement("1.00"), "E2E-2|2.00|BNPAFRPP|Cr\x01" "ancier|" + IbanTiers}), false, false, {},
                      // clang-format on
                      {PrefixeVirement + QStringLiteral("ligne 11, nom du créancier : caractère de contrôle (code 1) interdit dans un fichier XML")}},
        // clang-format off
        CasTraitement{"CaractereDeControleDansLEntete", {"-S{S}", "-C{C}"}, Fichier({"PRE", "PRE\x1F" "1"}), false, false, {},
                      // clang-format on
                      {PrefixePrelevement + QStringLiteral("ligne 2, identifiant du message : caractère de contrôle (code 31) interdit dans un fichier XML")}},
        CasTraitement{"VersionInconnue", {"-S{S}", "-C{C}", "-V2020"}, VirementValide, false, false, {}, {VersionInconnue(QStringLiteral("-V2020")), VersionsConnues}},
        CasTraitement{"VersionVideEnDialogue", {"-D", "-V", "-S{S}", "-C{C}"}, VirementValide, false, false, {Erreur(VersionInconnue(QStringLiteral("-V")) + QLatin1Char('\r') + VersionsConnues)}, {VersionInconnue(QStringLiteral("-V")), VersionsConnues}},
        CasTraitement{"DerniereVersionRetenue", {"-V2020", "-V2019", "-S{S}", "-C{C}"}, PrelevementValide, true, true, {}, {}},
        CasTraitement{"CibleEgaleSource", {"-S{S}", "-C{S}"}, VirementValide, false, false, {}, {PrefixeRun + QStringLiteral("Le fichier cible \"{S}\" est le fichier source : il serait écrasé")}},
        CasTraitement{"CibleEgaleSourceEnDialogue", {"-D", "-S{S}", "-C{S}"}, PrelevementValide, false, false, {Principale, Erreur(PrefixeRun + QStringLiteral("Le fichier cible \"{S}\" est le fichier source : il serait écrasé"))}, {}},
        CasTraitement{"DossierCibleAbsent", {"-S{S}", "-C{C}.d/x.xml"}, VirementValide, false, false, {}, {PrefixeVirement + QStringLiteral("Impossible de créer le fichier \"{C}.d/x.xml\" : le dossier n'existe pas")}},
        CasTraitement{"DossierCibleAbsentEnDialogue", {"-D", "-S{S}", "-C{C}.d/x.xml"}, PrelevementValide, false, false, {Principale, Erreur(PrefixePrelevement + QStringLiteral("Impossible de créer le fichier \"{C}.d/x.xml\" : le dossier n'existe pas")), Termine}, {}}),
    NomDuCas());

// A run whose XML output is checked as a tree.
class Conversion : public testing::Test
{
protected:
    QTemporaryDir Dossier;
    QString Source = Dossier.filePath(QStringLiteral("source.txt"));
    QString Cible = Dossier.filePath(QStringLiteral("cible.xml"));
    TAffichageEnregistre Affichage;

    QString Convertit(const QByteArray &source, QByteArrayList commutateurs = {})
    {
        Ecrit(Source, source);
        commutateurs << "-S" + QFile::encodeName(Source) << "-C" + QFile::encodeName(Cible);
        EXPECT_TRUE(LanceTraitement(commutateurs, Affichage)) << Affichage.SortieErreur.join(QLatin1Char('\n')).toStdString();
        const TArbre arbre = Analyse(Lit(Cible));
        EXPECT_EQ(arbre.Blancs, 0);
        return arbre.Texte;
    }
};

TEST_F(Conversion, SommeDeControleEtMontantsTelsQuels)
{
    const QString arbre = Convertit(Virement({LigneVirement("10.5"), LigneVirement("2.25", "E2E-2")}));
    EXPECT_EQ(SousArbre(arbre, QStringLiteral("GrpHdr")).section(QLatin1Char('\n'), 3, 4),
              QStringLiteral(" NbOfTxs=2\n CtrlSum=12.75"));
    EXPECT_TRUE(arbre.contains(QStringLiteral("   NbOfTxs=2\n   CtrlSum=12.75\n   PmtTpInf\n")));
    EXPECT_EQ(arbre.count(QStringLiteral("InstdAmt [Ccy=EUR]=10.5\n")), 1);
    EXPECT_EQ(arbre.count(QStringLiteral("InstdAmt [Ccy=EUR]=2.25\n")), 1);

    const QString unSeul = Convertit(Prelevement({LignePrelevement("100")}));
    EXPECT_TRUE(unSeul.contains(QStringLiteral("   NbOfTxs=1\n   CtrlSum=100.00\n"))) << unSeul.toStdString();
    EXPECT_TRUE(unSeul.contains(QStringLiteral("InstdAmt [Ccy=EUR]=100\n")));
}

// Zeros beyond the second decimal dropped: the control sums are the exact
// sum of the amounts written.
TEST_F(Conversion, MontantsAuPlusDeDeuxDecimales)
{
    const QString arbre = Convertit(Virement({LigneVirement("10.000"), LigneVirement("10.50000", "E2E-2"), LigneVirement("0.1", "E2E-3")}), {"-F"});
    EXPECT_EQ(SousArbre(arbre, QStringLiteral("GrpHdr")).section(QLatin1Char('\n'), 3, 4), QStringLiteral(" NbOfTxs=3\n CtrlSum=20.60"));
    EXPECT_EQ(arbre.count(QStringLiteral("InstdAmt [Ccy=EUR]=10.00\n")), 1);
    EXPECT_EQ(arbre.count(QStringLiteral("InstdAmt [Ccy=EUR]=10.50\n")), 1);
    EXPECT_EQ(arbre.count(QStringLiteral("InstdAmt [Ccy=EUR]=0.1\n")), 1);

    // A sign, leading zeros, a point without digits on one side: the plain form.
    struct {
        QByteArray Tape;
        QString Ecrit;
    } const cas[] = {
        {"+1.00", QStringLiteral("1.00")},
        {"007.50", QStringLiteral("7.50")},
        {".5", QStringLiteral("0.5")},
        {"1.", QStringLiteral("1")},
        {"0.10", QStringLiteral("0.10")},
        {"00.010", QStringLiteral("0.01")},
        {"+012", QStringLiteral("12")},
        {"84.5", QStringLiteral("84.5")},
    };
    for (const auto &c : cas) {
        const QString un = Convertit(Virement({LigneVirement(c.Tape)}));
        EXPECT_TRUE(un.contains(QStringLiteral("InstdAmt [Ccy=EUR]=") + c.Ecrit + QLatin1Char('\n'))) << c.Tape.toStdString() << "\n"
                                                                                                      << un.toStdString();
    }
}

// "VIR" in any case and with blanks around names a transfer; anything else a debit.
TEST_F(Conversion, PremiereLigneVIR)
{
    for (const QByteArray &premiere : {QByteArray("vir"), QByteArray("VIR "), QByteArray(" Vir\t")}) {
        QList<QByteArray> lignes = EnteteVirement();
        lignes[0] = premiere;
        const QString arbre = Convertit(Fichier(lignes + QList<QByteArray>{LigneVirement("45.00")}));
        EXPECT_TRUE(arbre.startsWith(QStringLiteral("Document\n CstmrCdtTrfInitn\n"))) << premiere.toStdString();
    }
    for (const QByteArray &premiere : {QByteArray("VIRE"), QByteArray("V IR"), QByteArray("")}) {
        QList<QByteArray> lignes = EntetePrelevement();
        lignes[0] = premiere;
        const QString arbre = Convertit(Fichier(lignes + QList<QByteArray>{LignePrelevement("45.00")}));
        EXPECT_TRUE(arbre.startsWith(QStringLiteral("Document\n CstmrDrctDbtInitn\n"))) << premiere.toStdString();
    }
}

TEST_F(Conversion, ValeursReprisesTellesQuelles)
{
    // Blanks kept but around the amount, nothing unquoted. The
    // quotes of the identifier, outside the SEPA Latin set, pass with -F.
    const QString arbre = Convertit(Prelevement({"\"C 1\"| 7.5 |BNPAFRPP| Zo\xE9 & <Cie> |FR1420041010050500013M02606|2021-09-01|M-1| remise \xE9|"}), {"-F"});
    EXPECT_EQ(SousArbre(arbre, QStringLiteral("DrctDbtTxInf")),
              QStringLiteral("DrctDbtTxInf\n"
                             " PmtId\n"
                             "  EndToEndId=\"C 1\"\n"
                             " InstdAmt [Ccy=EUR]=7.5\n"
                             " DrctDbtTx\n"
                             "  MndtRltdInf\n"
                             "   MndtId=M-1\n"
                             "   DtOfSgntr=2021-09-01\n"
                             "   AmdmntInd=false\n"
                             " DbtrAgt\n"
                             "  FinInstnId\n"
                             "   BIC=BNPAFRPP\n"
                             " Dbtr\n"
                             "  Nm= Zoé & <Cie> \n"
                             " DbtrAcct\n"
                             "  Id\n"
                             "   IBAN=FR1420041010050500013M02606\n"
                             " RmtInf\n"
                             "  Ustrd= remise é\n"));
    EXPECT_TRUE(arbre.contains(QStringLiteral("CtrlSum=7.50\n")));
}

// The test's shown-window recorder lets the operator press "Traiter" again:
// each press rereads the source and rewrites the target.
TEST(TraitementDialogue, TraiterRelanceLaConversion)
{
    QTemporaryDir dossier;
    const QString source = dossier.filePath(QStringLiteral("source.txt"));
    const QString cible = dossier.filePath(QStringLiteral("cible.xml"));
    Ecrit(source, Virement({LigneVirement("1.00")}));
    TAffichageEnregistre affichage;
    QList<QByteArray> sommes;
    affichage.DansFichePrincipale = [&](TConvertisseur &fiche) {
        EXPECT_TRUE(fiche.Run());
        sommes << Lit(cible);
        Ecrit(source, Virement({LigneVirement("1.00"), LigneVirement("2.00")}));
        EXPECT_TRUE(fiche.Run());
        sommes << Lit(cible);
        Ecrit(source, "VIR\r\n");
        EXPECT_FALSE(fiche.Run());
    };
    EXPECT_FALSE(LanceTraitement({"-D", "-S" + QFile::encodeName(source), "-C" + QFile::encodeName(cible)}, affichage));
    ASSERT_EQ(sommes.size(), 2);
    EXPECT_TRUE(sommes[0].contains("<CtrlSum>1.00</CtrlSum>"));
    EXPECT_TRUE(sommes[1].contains("<CtrlSum>3.00</CtrlSum>"));
    EXPECT_EQ(Lit(cible), sommes[1]) << "a failed conversion leaves the last file whole";
    EXPECT_EQ(affichage.Fenetres,
              (QStringList{Principale,
                           TermineAvec(QStringLiteral("Virements SEPA, version 2009 (pain.001.001.03)\r1 transaction(s), montant total 1.00 EUR\rDate d'exécution demandée : 2024-06-03")),
                           TermineAvec(QStringLiteral("Virements SEPA, version 2009 (pain.001.001.03)\r2 transaction(s), montant total 3.00 EUR\rDate d'exécution demandée : 2024-06-03")),
                           Erreur(PrefixeVirement + EnteteCourte(1, 9) + QStringLiteral("\rligne 2, identifiant du message")), Termine}));
}
TEST(LigneDeCommande, AideEtVersionSurLaSortieStandard)
{
    const std::vector<QByteArrayList> aides = {{"--aide"}, {"--help"}, {"-H"}, {"-h"}, {"-?"}, {"-Sx.txt", "-Cy.xml", "--aide"}};
    for (const QByteArrayList &parametres : aides) {
        TAffichageEnregistre affichage;
        EXPECT_TRUE(LanceTraitement(parametres, affichage)) << parametres.join(' ').toStdString();
        EXPECT_TRUE(affichage.Sortie.startsWith(QStringLiteral("Usage : sepafil [-D] [-V2009|-V2019] [-L] [-F] [-B] [-Aadresse] -Ssource -Ccible\n")));
        for (const char *attendu : {"-V2019", "-L ", "-F ", "-B ", "-Apays", "--verifie", "--version", "Codes de sortie", "  0  ", "  1  "})
            EXPECT_TRUE(affichage.Sortie.contains(QString::fromUtf8(attendu))) << attendu;
        EXPECT_TRUE(affichage.Fenetres.isEmpty());
        EXPECT_TRUE(affichage.SortieErreur.isEmpty());
    }
    TAffichageEnregistre affichage;
    EXPECT_TRUE(LanceTraitement({"--version"}, affichage));
    EXPECT_TRUE(affichage.Sortie.contains(QRegularExpression(QStringLiteral("^sepafil [0-9]+\\.[0-9]+(\\.[0-9]+)?\n$")))) << affichage.Sortie.toStdString();
}

// The 2019 versions differ from the 2009 ones in three places only: the
// namespace, the agents' "BICFI" and the execution date inside "Dt".
TEST_F(Conversion, VersionsDeuxMilleNeufEtDeuxMilleDixNeuf)
{
    const QByteArray virement = Virement({LigneVirement("10.5")});
    Ecrit(Source, virement);
    const QString v2009 = Convertit(virement, {"-V2009"});
    const QByteArray octets2009 = Lit(Cible);
    EXPECT_EQ(Convertit(virement), v2009) << "without -V: the 2009 versions";
    EXPECT_EQ(Lit(Cible), octets2009);
    const QString v2019 = Convertit(virement, {"-V2019"});
    QString attendu = v2009;
    attendu.replace(QStringLiteral("   ReqdExctnDt=2024-06-03\n"), QStringLiteral("   ReqdExctnDt\n    Dt=2024-06-03\n"));
    attendu.replace(QStringLiteral("BIC="), QStringLiteral("BICFI="));
    EXPECT_EQ(v2019, attendu);
    EXPECT_TRUE(Lit(Cible).contains("xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.09\""));

    const QByteArray prelevement = Prelevement({LignePrelevement("45.00")});
    const QString p2009 = Convertit(prelevement);
    EXPECT_TRUE(Lit(Cible).contains("xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\""));
    const QString p2019 = Convertit(prelevement, {"-V2019"});
    EXPECT_TRUE(Lit(Cible).contains("xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.08\""));
    EXPECT_EQ(p2019, QString(p2009).replace(QStringLiteral("BIC="), QStringLiteral("BICFI=")));
}

// An empty BIC is a payment to or from an IBAN alone: a required agent says
// "NOTPROVIDED", the optional creditor agent of a transfer is left out.
struct CasSansBIC {
    const char *Nom;
    bool Virement;
    int LigneEntete; // the header line emptied, or -1 for the transaction's BIC
    const char *Agent;
    const char *Attendu; // the agent's subtree, empty when it is left out
};

TEST_F(Conversion, BICVideSelonLAgent)
{
    const CasSansBIC cas[] = {
        {"agent du débiteur d'un virement", true, 8, "DbtrAgt", "DbtrAgt\n FinInstnId\n  Othr\n   Id=NOTPROVIDED\n"},
        {"agent du créancier d'un virement", true, -1, "CdtrAgt", ""},
        {"agent du créancier d'un prélèvement", false, 8, "CdtrAgt", "CdtrAgt\n FinInstnId\n  Othr\n   Id=NOTPROVIDED\n"},
        {"agent du débiteur d'un prélèvement", false, -1, "DbtrAgt", "DbtrAgt\n FinInstnId\n  Othr\n   Id=NOTPROVIDED\n"},
    };
    for (const CasSansBIC &c : cas) {
        QList<QByteArray> lignes = c.Virement ? EnteteVirement() : EntetePrelevement();
        QByteArray transaction = c.Virement ? LigneVirement("1.00") : LignePrelevement("1.00");
        if (c.LigneEntete >= 0)
            lignes[c.LigneEntete] = "";
        else
            transaction.replace("|BNPAFRPP|", "||");
        for (const char *version : {"-V2009", "-V2019"}) {
            const QString arbre = Convertit(Fichier(lignes + QList<QByteArray>{transaction}), {version});
            EXPECT_EQ(SousArbre(arbre, QString::fromUtf8(c.Agent)), QString::fromUtf8(c.Attendu)) << c.Nom << ' ' << version;
            EXPECT_EQ(arbre.count(QStringLiteral("NOTPROVIDED")), c.Attendu[0] ? 1 : 0) << c.Nom;
        }
        EXPECT_TRUE(Affichage.SortieErreur.isEmpty()) << c.Nom << ": no BIC is no problem";
    }
}

TEST_F(Conversion, InformationDeRemise)
{
    const QString sans = Convertit(Virement({LigneVirement("1.00")}));
    EXPECT_FALSE(sans.contains(QStringLiteral("RmtInf")));
    EXPECT_EQ(Convertit(Virement({LigneVirement("1.00") + '|'})), sans) << "an empty remittance is none";

    const QString virement = Convertit(Virement({LigneVirement("1.00") + "|Facture 12 & 13"}));
    EXPECT_EQ(SousArbre(virement, QStringLiteral("CdtTrfTxInf")).section(QLatin1Char('\n'), -4),
              QStringLiteral("   IBAN=FR1420041010050500013M02606\n RmtInf\n  Ustrd=Facture 12 & 13\n"));
    const QString prelevement = Convertit(Prelevement({LignePrelevement("1.00") + "|Cotisation 2024"}), {"-V2019"});
    EXPECT_TRUE(prelevement.endsWith(QStringLiteral("      IBAN=FR1420041010050500013M02606\n    RmtInf\n     Ustrd=Cotisation 2024\n")));
}

// Outside the SEPA Latin set ("_", "é", "è", "&", "ß", "Œ", "€", "!" but not
// the "?" of the emoji, which has a warning of its own): one warning for the whole file without -L, the
// text brought into the set with it.
TEST_F(Conversion, JeuDeCaracteresSEPA)
{
    const QString Remplace = QStringLiteral("Avertissement : 1 caractère(s) sans équivalent en Windows-1252 : les lettres ramenées à leur lettre de base "
                                            "(Ł en L, ř en r), les autres remplacés par « ? »");
    // clang-format off
    const QByteArray source = "\xEF\xBB\xBF" + Fichier({"VIR", "VIR_1", "2024-05-31T09:30:00", "Emetteur", "LOT-1", "2024-06-03", "D\xC3\xA9" "biteur", IbanEmetteur, "AGRIFRPP",
                                                        // clang-format on
                                                        "E2E-1|1.00|BNPAFRPP|Zo\xC3\xA9 Lef\xC3\xA8vre & Fils|" + IbanTiers, "E2E-2|1.00|BNPAFRPP|Wei\xC3\x9F \xC5\x92uvre \xE2\x82\xAC \xF0\x9F\x98\x80|" + IbanTiers + "|Merci !"},
                                                       "\n");
    // Without -L an identifier outside the set is an error; other text a
    // warning for the whole file.
    Ecrit(Source, source);
    EXPECT_FALSE(LanceTraitement({"-S" + QFile::encodeName(Source), "-C" + QFile::encodeName(Cible)}, Affichage));
    EXPECT_EQ(Affichage.SortieErreur,
              (QStringList{QStringLiteral("Erreur : ligne 2 (identifiant du message) : caractère « _ » hors du jeu latin SEPA, refusé dans un identifiant (-L le remplace) : « VIR_1 »"),
                           Remplace,
                           QStringLiteral("Avertissement : 8 caractère(s) hors du jeu latin SEPA (a-z A-Z 0-9 / - ? : ( ) . , ' + espace), que des banques refusent ; "
                                          "le premier : ligne 7 (nom du débiteur) : « Débiteur » ; -L les remplace"),
                           PrefixeVirement + QStringLiteral("1 erreur(s) dans le fichier source : aucun fichier écrit")}));
    const QString brut = Convertit(source, {"-F"});
    EXPECT_TRUE(brut.contains(QStringLiteral("Nm=Zoé Lefèvre & Fils\n")));

    Affichage.SortieErreur.clear();
    const QString translittere = Convertit(source, {"-L"});
    EXPECT_EQ(Affichage.SortieErreur, QStringList{Remplace});
    EXPECT_TRUE(translittere.contains(QStringLiteral("MsgId=VIR-1\n")));
    EXPECT_TRUE(translittere.contains(QStringLiteral("Nm=Debiteur\n")));
    EXPECT_TRUE(translittere.contains(QStringLiteral("Nm=Zoe Lefevre + Fils\n")));
    // The emoji has no Windows-1252 form: it is "?" from the reading on.
    EXPECT_TRUE(translittere.contains(QStringLiteral("Nm=Weiss OEuvre EUR ?\n"))) << translittere.toStdString();
    EXPECT_TRUE(translittere.contains(QStringLiteral("Ustrd=Merci .\n")));
    // Identifiers, amounts, IBANs and dates are no text: never changed.
    EXPECT_TRUE(translittere.contains(QStringLiteral("IBAN=") + QString::fromLatin1(IbanTiers)));
}

// The target as a user may name it: a symbolic link is written through, a
// name of 250 characters works, the source itself (by any name) is refused.
// A spreadsheet's UTF-8 export without byte order mark, with -L: the base
// letters, never "SociA.tA." nor "?".
TEST_F(Conversion, Utf8SansMarqueTranslittere)
{
    const QString arbre = Convertit(Virement({"FAKTURA-\xC5\x9A"
                                              "1|1.00|BNPAFRPP|\xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k|"
                                                  + IbanTiers,
                                              "E2E-2|2.00|BNPAFRPP|Soci\xC3\xA9t\xC3\xA9 G\xC3\xA9n\xC3\xA9rale|" + IbanTiers}),
                                    {"-L"});
    EXPECT_TRUE(arbre.contains(QStringLiteral("EndToEndId=FAKTURA-S1\n"))) << arbre.toStdString();
    EXPECT_TRUE(arbre.contains(QStringLiteral("Nm=Lukasz Dvorak\n")));
    EXPECT_TRUE(arbre.contains(QStringLiteral("Nm=Societe Generale\n")));
}

TEST_F(Conversion, CiblesParticulieres)
{
    const QByteArray source = Virement({LigneVirement("1.00")});
    const QString vraie = Dossier.filePath(QStringLiteral("vraie.xml"));
    Ecrit(vraie, "ANCIEN");
    ASSERT_TRUE(QFile::link(QStringLiteral("vraie.xml"), Cible));
    Convertit(source);
    EXPECT_TRUE(QFileInfo(Cible).isSymLink());
    EXPECT_TRUE(Lit(vraie).startsWith("<?xml"));

    const QString longue = Dossier.filePath(QString(246, QLatin1Char('n')) + QStringLiteral(".xml"));
    Ecrit(Source, source);
    EXPECT_TRUE(LanceTraitement({"-S" + QFile::encodeName(Source), "-C" + QFile::encodeName(longue)}, Affichage));
    EXPECT_TRUE(Lit(longue).startsWith("<?xml"));

    const QString lien = Dossier.filePath(QStringLiteral("lien-dur.txt"));
    ASSERT_EQ(::link(QFile::encodeName(Source).constData(), QFile::encodeName(lien).constData()), 0);
    Affichage.SortieErreur.clear();
    EXPECT_FALSE(LanceTraitement({"-S" + QFile::encodeName(Source), "-C" + QFile::encodeName(lien)}, Affichage));
    EXPECT_EQ(Lit(Source), source);
    EXPECT_EQ(Affichage.SortieErreur.size(), 1);
    EXPECT_EQ(Contenu(Dossier.path()).size(), 5) << "no temporary file may stay";
}

// One payment block per sequence type, in the order FRST, RCUR, FNAL, OOFF,
// each with its count, its sum and line 5's identification followed by its
// type; a file of RCUR debits alone is the file it always was.
TEST_F(Conversion, UnBlocParTypeDeSequence)
{
    const QString arbre = Convertit(Prelevement({LignePrelevement("1.00", "C-1") + "||OOFF", LignePrelevement("2.00", "C-2") + "||FRST",
                                                 LignePrelevement("3.00", "C-3"), LignePrelevement("4.00", "C-4") + "||FRST", LignePrelevement("5.00", "C-5") + "||FNAL"}),
                                    {"-B"});
    QStringList blocs;
    for (const QString &ligne : arbre.split(QLatin1Char('\n')))
        if (ligne.startsWith(QStringLiteral("   PmtInfId=")) || ligne.startsWith(QStringLiteral("   NbOfTxs=")) || ligne.startsWith(QStringLiteral("   CtrlSum="))
            || ligne.startsWith(QStringLiteral("    SeqTp=")) || ligne.startsWith(QStringLiteral("     Cd=B2B")) || ligne.startsWith(QStringLiteral("     EndToEndId=")))
            blocs << ligne.trimmed();
    EXPECT_EQ(blocs.join(QLatin1Char(',')), QStringLiteral("NbOfTxs=5,CtrlSum=15.00,PmtInfId=LOT-2-FRST,NbOfTxs=2,CtrlSum=6.00,Cd=B2B,SeqTp=FRST,EndToEndId=C-2,EndToEndId=C-4,"
                                                           "PmtInfId=LOT-2-RCUR,NbOfTxs=1,CtrlSum=3.00,Cd=B2B,SeqTp=RCUR,EndToEndId=C-3,"
                                                           "PmtInfId=LOT-2-FNAL,NbOfTxs=1,CtrlSum=5.00,Cd=B2B,SeqTp=FNAL,EndToEndId=C-5,"
                                                           "PmtInfId=LOT-2-OOFF,NbOfTxs=1,CtrlSum=1.00,Cd=B2B,SeqTp=OOFF,EndToEndId=C-1"));
    EXPECT_TRUE(SousArbre(arbre, QStringLiteral("GrpHdr")).contains(QStringLiteral(" NbOfTxs=5\n CtrlSum=15.00\n")));

    // RCUR written out, left empty or absent: the same bytes.
    Convertit(Prelevement({LignePrelevement("1.00"), LignePrelevement("2.00", "C-2") + "|Remise"}));
    const QByteArray sans = Lit(Cible);
    Convertit(Prelevement({LignePrelevement("1.00") + "||RCUR", LignePrelevement("2.00", "C-2") + "|Remise|"}));
    EXPECT_EQ(Lit(Cible), sans);
    // A single type other than RCUR keeps line 5 as it is.
    EXPECT_TRUE(Convertit(Prelevement({LignePrelevement("1.00") + "||OOFF"})).contains(QStringLiteral("   PmtInfId=LOT-2\n")));
}

TEST_F(Conversion, IdentifiantDuLotSansPlacePourLeType)
{
    QList<QByteArray> entete = EntetePrelevement();
    entete[4] = QByteArray(31, 'L');
    Ecrit(Source, Fichier(entete + QList<QByteArray>{LignePrelevement("1.00") + "||FRST", LignePrelevement("1.00", "C-2")}));
    EXPECT_FALSE(LanceTraitement({"-S" + QFile::encodeName(Source), "-C" + QFile::encodeName(Cible)}, Affichage));
    EXPECT_EQ(Affichage.SortieErreur.value(0),
              QStringLiteral("Erreur : ligne 5 (identifiant du lot) : 31 caractères, trop pour y ajouter le type de séquence de chacun des 2 blocs (« -FRST »...) sans dépasser 35"));
    EXPECT_FALSE(QFile::exists(Cible));
}

// --verifie: every check, the summary on standard output, nothing written,
// not even a temporary file; the exit code says whether the file would be.
TEST_F(Conversion, VerifieSansRienEcrire)
{
    Ecrit(Source, Prelevement({LignePrelevement("10.00") + "||FRST", LignePrelevement("2.50", "C-2"), LignePrelevement("1.25", "C-3")}));
    Ecrit(Cible, "ANCIEN");
    EXPECT_TRUE(LanceTraitement({"--verifie", "-S" + QFile::encodeName(Source), "-C" + QFile::encodeName(Cible)}, Affichage));
    EXPECT_EQ(Affichage.Sortie, QStringLiteral("Prélèvements SEPA de base (CORE), version 2009 (pain.008.001.02)\n"
                                               "3 transaction(s), montant total 13.75 EUR\n"
                                               "Date d'encaissement demandée : 2024-06-05\n"
                                               "  FRST : 1 transaction(s), 10.00 EUR\n"
                                               "  RCUR : 2 transaction(s), 3.75 EUR\n"
                                               "Résultat : le fichier peut être écrit (0 avertissement(s))\n"));
    EXPECT_TRUE(Affichage.SortieErreur.isEmpty());

    TAffichageEnregistre erreurs;
    Ecrit(Source, Virement({"E2E|1.00|BNPAFRPP| Creancier|" + IbanTiers, LigneVirement("0.00", "E2E-2")}));
    EXPECT_FALSE(LanceTraitement({"-S" + QFile::encodeName(Source), "--verifie", "-V2019"}, erreurs));
    EXPECT_EQ(erreurs.Sortie, QStringLiteral("Avertissement : ligne 10, champ 4 (nom du créancier) : blancs au début ou à la fin de la valeur, que des banques retirent ou refusent : « "
                                             " Creancier »\n"
                                             "Erreur : ligne 11, champ 2 (montant) : montant nul, les banques veulent au moins 0.01 : « 0.00 »\n"
                                             "Virements SEPA, version 2019 (pain.001.001.09)\n"
                                             "2 transaction(s), montant total 1.00 EUR\n"
                                             "Date d'exécution demandée : 2024-06-03\n"
                                             "Résultat : 1 erreur(s) dans le fichier source : aucun fichier écrit\n"));
    EXPECT_TRUE(erreurs.SortieErreur.isEmpty());
    EXPECT_EQ(Lit(Cible), "ANCIEN");
    EXPECT_EQ(Contenu(Dossier.path()), (QStringList{QStringLiteral("cible.xml"), QStringLiteral("source.txt")}));
}

// A target that exists and is no regular file is never replaced.
TEST_F(Conversion, CibleQuiNEstPasUnFichier)
{
    Ecrit(Source, Virement({LigneVirement("1.00")}));
    const QByteArray tube = QFile::encodeName(Dossier.filePath(QStringLiteral("tube")));
    ASSERT_EQ(::mkfifo(tube.constData(), 0600), 0);
    EXPECT_FALSE(LanceTraitement({"-S" + QFile::encodeName(Source), "-C" + tube}, Affichage));
    EXPECT_EQ(Affichage.SortieErreur, QStringList{PrefixeRun + QStringLiteral("Le fichier cible \"%1\" existe et n'est pas un fichier ordinaire (un périphérique, un tube, un dossier) : "
                                                                              "il ne sera pas remplacé")
                                                                   .arg(QFile::decodeName(tube))});
    struct stat etat {};
    ASSERT_EQ(::stat(tube.constData(), &etat), 0);
    EXPECT_TRUE(S_ISFIFO(etat.st_mode));
    EXPECT_EQ(Contenu(Dossier.path()), QStringList{QStringLiteral("source.txt")}) << "no temporary file beside it";
}
} // namespace
