// The named fields of a transaction line (CLÉ=valeur after the positional
// ones), the switches that apply to every block, and the payment blocks per
// requested date: what is written, what is refused, and files without any of
// them written exactly as before.

#include "CodesExternes.h"
#include "Convertisseur.h"
#include "OutilsSepafil.h"
#include "ReferenceRF.h"
#include "SourcesSepafil.h"

#include <gtest/gtest.h>

#include <QDate>

using namespace OutilsSepafil;
using namespace SourcesSepafil;

namespace
{
const QString DossierDonnees = QStringLiteral(QUILLON_SOURCE_DIR "/tests/data/sepafil");

QByteArray Virement(const QByteArray &nommes, const QByteArray &ligne = LigneVirement("1.00"))
{
    return SourcesSepafil::Virement({AvecNommes(ligne, 10, nommes)});
}

QByteArray Prelevement(const QByteArray &nommes, const QByteArray &ligne = LignePrelevement("1.00") + "||FRST")
{
    return SourcesSepafil::Prelevement({AvecNommes(ligne, 13, nommes)});
}

TEST(ReferenceRF, ChiffresDeControle)
{
    struct {
        const char *Reference;
        bool Bonne;
    } const cas[] = {
        {"RF18539007547034", true},
        {"RF18000000000539007547034", true}, // 25 characters, the longest
        {"RF71A", false},                    // ...but one character after RF and its digits is enough
        {"RF19539007547034", false},         // a digit changed
        {"RF18539007547043", false},         // two digits swapped
        {"rf18539007547034", false},
        {"RF18 5390 0754 7034", false}, // the paper form, with blanks
        {"RF1853900754703", false},
        {"RFAB539007547034", false},
        {"RF18", false},
        {"RF180000000000539007547034", false}, // 26 characters
        {"RF18539007547034-", false},
        // Check digits that pass modulo 97 but that the computation never gives (02 to 98).
        {"RF00A42", false},
        {"RF01A24", false},
        {"RF99A124", false},
        {"RF98A24", true},
        {"RF02A124", true},
    };
    for (const auto &c : cas)
        EXPECT_EQ(!ReferenceRF::Probleme(c.Reference).has_value(), c.Bonne) << c.Reference;
    // The check on letters: "RF" and its digits from a reference of letters.
    EXPECT_FALSE(ReferenceRF::Probleme("RF45G72UUR").has_value());
}

// The purpose and category purpose codes: the whole of one release of the
// ISO lists, codes with digits and the latest ones included, and nothing else.
TEST(CodesExternes, ListesISOCompletes)
{
    using namespace std::literals;
    struct {
        std::string_view Code;
        bool Objet;
        bool Categorie;
    } const cas[] = {
        // Refused by the lists written from memory before.
        {"EDUC"sv, true, false},
        {"GIFT"sv, true, false},
        {"FEES"sv, true, false},
        {"IVPT"sv, true, false},
        {"IPU2"sv, true, false},
        {"B112"sv, true, false},
        {"WALT"sv, true, false}, // among the latest added
        {"CRYP"sv, true, true},
        {"CDIS"sv, false, true},
        {"CPAY"sv, false, true},
        {"ZABA"sv, false, true},
        {"TOPG"sv, false, true},
        // Known before: on both lists, on one only.
        {"SALA"sv, true, true},
        {"SUPP"sv, true, true},
        {"WHLD"sv, true, true},
        {"DEPT"sv, true, false},
        {"GP2P"sv, false, true},
        // No code.
        {""sv, false, false},
        {"EDU"sv, false, false},
        {"EDUCX"sv, false, false},
        {"educ"sv, false, false},
        {"Sala"sv, false, false},
        {"SAL "sv, false, false},
        {"IPU3"sv, false, false},
        {"ZZZZ"sv, false, false},
        {"SALA\0"sv, false, false},
    };
    for (const auto &c : cas) {
        EXPECT_EQ(CodesExternes::EstObjet(c.Code), c.Objet) << c.Code;
        EXPECT_EQ(CodesExternes::EstCategorie(c.Code), c.Categorie) << c.Code;
    }
    EXPECT_EQ(CodesExternes::NombreObjets(), 366);
    EXPECT_EQ(CodesExternes::NombreCategories(), 49);
    // Each code at its own place, for the counts per code of --verifie.
    for (int k = 0; k < CodesExternes::NombreObjets(); ++k)
        EXPECT_EQ(CodesExternes::IndexObjet(CodesExternes::Objet(k)), k);
    for (int k = 0; k < CodesExternes::NombreCategories(); ++k)
        EXPECT_EQ(CodesExternes::IndexCategorie(CodesExternes::Categorie(k)), k);
}

class ChampsNommes : public testing::Test
{
protected:
    QTemporaryDir Dossier;
    QString Source = Dossier.filePath(QStringLiteral("source.txt"));
    QString Cible = Dossier.filePath(QStringLiteral("cible.xml"));

    bool Lance(const QByteArray &source, QByteArrayList commutateurs, TAffichageEnregistre &affichage)
    {
        Ecrit(Source, source);
        commutateurs << "-S" + QFile::encodeName(Source) << "-C" + QFile::encodeName(Cible);
        return LanceTraitement(commutateurs, affichage);
    }

    QString Convertit(const QByteArray &source, const QByteArrayList &commutateurs = {})
    {
        TAffichageEnregistre affichage;
        EXPECT_TRUE(Lance(source, commutateurs, affichage)) << affichage.SortieErreur.join(QLatin1Char('\n')).toStdString();
        return Analyse(Lit(Cible)).Texte;
    }
};

// Files without named fields nor the new switches: the very bytes the
// converter wrote before they existed (kept in tests/data/sepafil), free text
// with an "=" in it and trailing empty fields included.
TEST_F(ChampsNommes, FichiersSansChampsNommesInchanges)
{
    struct {
        const char *Source;
        QByteArrayList Commutateurs;
        const char *Attendu;
    } const cas[] = {
        {"virement.txt", {}, "virement-2009.xml"},
        {"virement.txt", {"-V2019", "-L"}, "virement-2019-L.xml"},
        {"prelevement.txt", {"-AFR|75001|Paris|1 rue de Rivoli"}, "prelevement-2009-A.xml"},
        {"prelevement.txt", {"-V2019", "-B", "-F"}, "prelevement-2019-B.xml"},
    };
    for (const auto &c : cas) {
        TAffichageEnregistre affichage;
        QByteArrayList parametres = c.Commutateurs;
        parametres << "-S" + QFile::encodeName(DossierDonnees + QLatin1Char('/') + QLatin1String(c.Source)) << "-C" + QFile::encodeName(Cible);
        ASSERT_TRUE(LanceTraitement(parametres, affichage)) << c.Attendu << "\n"
                                                            << affichage.SortieErreur.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Lit(Cible), Lit(DossierDonnees + QLatin1Char('/') + QLatin1String(c.Attendu))) << c.Attendu;
    }
}

// Each named field and switch where the message standard puts it.
TEST_F(ChampsNommes, ElementsEcrits)
{
    struct {
        const char *Nom;
        QByteArray Source;
        QByteArrayList Commutateurs;
        QStringList Attendus; // parts of the tree, each present
    } const cas[] = {
        {"RF", Virement("RF=RF18539007547034"), {}, {QStringLiteral("    RmtInf\n     Strd\n      CdtrRefInf\n       Tp\n        CdOrPrtry\n         Cd=SCOR\n        Issr=ISO\n       Ref=RF18539007547034\n")}},
        {"UltimeCreancier", Virement("ULTIME=Ville de Lyon"), {}, {QStringLiteral("    UltmtCdtr\n     Nm=Ville de Lyon\n")}},
        {"UltimeDebiteur", Prelevement("ULTIME=Jean Fils"), {}, {QStringLiteral("    UltmtDbtr\n     Nm=Jean Fils\n")}},
        {"UltimeTranslittere", Virement("ULTIME=Cr\xE8"
                                        "che \xC9t\xE9"),
         {"-L"},
         {QStringLiteral("     Nm=Creche Ete\n")}},
        {"ObjetEtCategorie", Virement("CATEGORIE=SALA|objet=SALA"), {}, {QStringLiteral("   PmtTpInf\n    SvcLvl\n     Cd=SEPA\n    CtgyPurp\n     Cd=SALA\n   ReqdExctnDt"), QStringLiteral("    Purp\n     Cd=SALA\n")}},
        // Codes of the ISO lists that an older, shorter list refused.
        {"ObjetEtCategorieRecents", Virement("OBJET=EDUC|CATEGORIE=CRYP"), {}, {QStringLiteral("    CtgyPurp\n     Cd=CRYP\n"), QStringLiteral("    Purp\n     Cd=EDUC\n")}},
        {"Instantane", Virement("", LigneVirement("1.00")), {"--instantane"}, {QStringLiteral("    SvcLvl\n     Cd=SEPA\n    LclInstrm\n     Cd=INST\n")}},
        {"SlevEtLot", Prelevement("", LignePrelevement("1.00")), {"--slev", "--lot=non"}, {QStringLiteral("   PmtMtd=DD\n   BtchBookg=false\n"), QStringLiteral("   ChrgBr=SLEV\n   CdtrSchmeId\n")}},
        {"AmendementComplet2019", Prelevement("ANCIEN_MANDAT=M-0|ANCIEN_ICS=DE98ZZZ09999999999|ANCIENNE_BANQUE=SMNDA"), {"-V2019"}, {QStringLiteral("      AmdmntInd=true\n      AmdmntInfDtls\n       OrgnlMndtId=M-0\n       OrgnlCdtrSchmeId\n        Id\n         PrvtId\n          Othr\n"
                                                                                                                                                    "           Id=DE98ZZZ09999999999\n           SchmeNm\n            Prtry=SEPA\n       OrgnlDbtrAgt\n        FinInstnId\n         Othr\n"
                                                                                                                                                    "          Id=SMNDA\n")}},
        {"NouvelleBanque2009", Prelevement("ANCIENNE_BANQUE=SMNDA"), {}, {QStringLiteral("      AmdmntInd=true\n      AmdmntInfDtls\n       OrgnlDbtrAcct\n        Id\n         Othr\n          Id=SMNDA\n")}},
        {"AncienIban", Prelevement("ANCIEN_IBAN=DE89370400440532013000"), {}, {QStringLiteral("      AmdmntInd=true\n      AmdmntInfDtls\n       OrgnlDbtrAcct\n        Id\n         IBAN=DE89370400440532013000\n")}},
        // Free text that starts like a key in other than capitals stays free text, as it was.
        {"TexteLibreCommeUneCle", SourcesSepafil::Virement({LigneVirement("1.00") + "|Objet=Facture 12"}), {}, {QStringLiteral("     Ustrd=Objet=Facture 12\n")}},
        // -L brings the old mandate id into the SEPA set, as it does the mandate id.
        {"AncienMandatTranslittere", Prelevement("ANCIEN_MANDAT=M=0\xE9"), {"-L"}, {QStringLiteral("       OrgnlMndtId=M-0e\n")}},
    };
    for (const auto &c : cas) {
        const QString arbre = Convertit(c.Source, c.Commutateurs);
        for (const QString &attendu : c.Attendus)
            EXPECT_TRUE(arbre.contains(attendu)) << c.Nom << "\n"
                                                 << arbre.toStdString();
    }
}

// What is refused, with its line and its field, and nothing written.
TEST_F(ChampsNommes, Refus)
{
    const QByteArray longue(71, 'u');
    struct {
        const char *Nom;
        QByteArray Source;
        QByteArrayList Commutateurs;
        QString Debut; // the start of one line on standard error
    } const cas[] = {
        {"CleInconnue", Virement("COULEUR=bleu"), {}, QStringLiteral("Erreur : ligne 10, champ 11 : clé « COULEUR » inconnue, clés connues : DATE, RF, ULTIME, OBJET, CATEGORIE : « COULEUR=bleu »")},
        // Keys mistyped as an accountant would: the key to write instead.
        {"CleAvecUnBlanc", Virement("DATE =2024-06-04"), {}, QStringLiteral("Erreur : ligne 10, champ 11 : clé « DATE  » inconnue ; écrire DATE=, sans blanc ni accent : « DATE =2024-06-04 »")},
        {"CleAccentuee", Prelevement("CAT\xC9GORIE=SUPP"), {}, QStringLiteral("Erreur : ligne 11, champ 14 : clé « CATÉGORIE » inconnue ; écrire CATEGORIE=, sans blanc ni accent")},
        {"CleAvecUnBlancPourLeSouligne", Prelevement("ancien mandat=M-0"), {}, QStringLiteral("Erreur : ligne 11, champ 14 : clé « ancien mandat » inconnue ; écrire ANCIEN_MANDAT=, sans blanc ni accent")},
        {"ChampSansCle", Prelevement("en trop"), {}, QStringLiteral("Erreur : ligne 11, champ 14 : champ nommé CLÉ=valeur attendu, clés connues : DATE, RF, ULTIME, OBJET, CATEGORIE, ANCIEN_MANDAT")},
        {"CleRepetee", Virement("OBJET=SALA|ULTIME=X|OBJET=SUPP"), {}, QStringLiteral("Erreur : ligne 10, champ 13 : OBJET répété sur la ligne : « OBJET=SUPP »")},
        {"ChampNommeTropTot", SourcesSepafil::Virement({LigneVirement("1.00") + "|DATE=2024-06-04"}), {}, QStringLiteral("Erreur : ligne 10, champ 6 (information de remise) : champ nommé avant le champ 11, où commencent les champs nommés ; laisser vides les champs "
                                                                                                                         "facultatifs qui le précèdent : « DATE=2024-06-04 »")},
        {"CleDePrelevementDansUnVirement", Virement("ANCIEN_MANDAT=M-0"), {}, QStringLiteral("Erreur : ligne 10, champ 11 : ANCIEN_MANDAT ne vaut que pour un prélèvement")},
        {"ValeurVide", Virement("ULTIME="), {}, QStringLiteral("Erreur : ligne 10, champ 11 : ULTIME sans valeur")},
        {"RFFaux", Virement("RF=RF19539007547034"), {}, QStringLiteral("Erreur : ligne 10, RF (référence structurée du créancier) : chiffres de contrôle faux (ISO 11649) : la référence est mal recopiée : « RF19539007547034 »")},
        {"RFChiffres99", Virement("RF=RF99A124"), {}, QStringLiteral("Erreur : ligne 10, RF (référence structurée du créancier) : chiffres de contrôle 99, que la norme ISO 11649 exclut (de 02 à 98) : la référence est mal recopiée : « RF99A124 »")},
        {"RFEtRemise", Virement("RF=RF18539007547034", LigneVirement("1.00") + "|Facture 12"), {}, QStringLiteral("Erreur : ligne 10, RF (référence structurée du créancier) : avec une référence structurée, l'information de remise (champ 6) reste vide")},
        {"UltimeTropLong", Virement("ULTIME=" + longue), {}, QStringLiteral("Erreur : ligne 10, ULTIME (nom du créancier final) : 71 caractères, les banques n'en acceptent que 70")},
        // A character outside the SEPA set in a reference or a code: the
        // reference's or the code's own error, never "-L le remplace".
        {"RFAvecUnEgal", Virement("RF=RF18=539007547034"), {}, QStringLiteral("Erreur : ligne 10, RF (référence structurée du créancier) : après « RF » et ses deux chiffres, seulement des lettres majuscules")},
        {"ObjetAvecUnEgal", Virement("OBJET=SAL="), {}, QStringLiteral("Erreur : ligne 10, OBJET (code de l'objet du paiement) : code inconnu de la liste externe ISO 20022 2Q2026 ExternalPurpose1Code (quatre lettres majuscules ou chiffres, « SALA », « SUPP »...) : « SAL= »")},
        {"ObjetInconnu", Virement("OBJET=SALX"), {}, QStringLiteral("Erreur : ligne 10, OBJET (code de l'objet du paiement) : code inconnu de la liste externe ISO 20022")},
        // A code typed in lower case or with a blank, or a code of the other list.
        {"ObjetEnMinuscules", Virement("OBJET=educ"), {}, QStringLiteral("Erreur : ligne 10, OBJET (code de l'objet du paiement) : code inconnu de la liste externe ISO 20022 2Q2026 ExternalPurpose1Code (quatre lettres majuscules ou chiffres, « SALA », « SUPP »...) ; écrire EDUC, en majuscules et sans blanc : « educ »")},
        {"CodeDObjetEnCategorie", Prelevement("CATEGORIE=EDUC"), {}, QStringLiteral("Erreur : ligne 11, CATEGORIE (code de la catégorie du paiement) : code inconnu de la liste externe ISO 20022 2Q2026 ExternalCategoryPurpose1Code (quatre lettres majuscules ou chiffres, « SALA », « SUPP »...) ; EDUC est un code d'objet : OBJET=EDUC : « EDUC »")},
        {"CategorieInconnue", Prelevement("CATEGORIE=sala"), {}, QStringLiteral("Erreur : ligne 11, CATEGORIE (code de la catégorie du paiement) : code inconnu")},
        {"DateFausse", Virement("DATE=2024-02-30"), {}, QStringLiteral("Erreur : ligne 10, DATE (date d'exécution demandée) : ")},
        {"EncaissementAvantCreation", Prelevement("DATE=2024-05-30"), {}, QStringLiteral("Erreur : ligne 11, DATE (date d'encaissement demandée) : date d'encaissement antérieure à la création du fichier")},
        {"EncaissementDejaPasse", Prelevement("DATE=2024-05-30"), {}, QStringLiteral("Erreur : ligne 11, DATE (date d'encaissement demandée) : date d'encaissement déjà passée (nous sommes le 2024-05-31)")},
        {"EncaissementDejaPasseSousF", Prelevement("DATE=2024-05-30"), {"-F"}, QStringLiteral("Erreur : ligne 11, DATE (date d'encaissement demandée) : date d'encaissement déjà passée")},
        {"EncaissementAvantSignature", Prelevement("DATE=2021-08-30"), {}, QStringLiteral("Erreur : ligne 11, DATE (date d'encaissement demandée) : encaissement demandé avant la signature du mandat (2021-09-01)")},
        {"AncienMandatAvecUnBlanc", Prelevement("ANCIEN_MANDAT=RUM 0"), {}, QStringLiteral("Erreur : ligne 11, ANCIEN_MANDAT (référence du mandat avant modification) : blanc dans la référence du mandat, que des banques refusent : l'écrire sans blanc (RUM-0, par exemple) : « RUM 0 »")},
        {"AncienMandatInchange", Prelevement("ANCIEN_MANDAT=MANDAT-1"), {}, QStringLiteral("Erreur : ligne 11, ANCIEN_MANDAT (référence du mandat avant modification) : égale à la référence du mandat (champ 7)")},
        {"AncienMandatInchangeAuxCassesPres", Prelevement("ANCIEN_MANDAT=mandat-1"), {}, QStringLiteral("Erreur : ligne 11, ANCIEN_MANDAT (référence du mandat avant modification) : égale à la référence du mandat (champ 7)")},
        {"AncienMandatInchangeAvecL", Prelevement("ANCIEN_MANDAT=MANDAT=1"), {"-L"}, QStringLiteral("Erreur : ligne 11, ANCIEN_MANDAT (référence du mandat avant modification) : égale à la référence du mandat (champ 7)")},
        {"AncienIcsInchange", Prelevement("ANCIEN_ICS=FR72ZZZ123456"), {}, QStringLiteral("Erreur : ligne 11, ANCIEN_ICS (identifiant créancier SEPA avant modification) : égal à l'identifiant créancier SEPA de la ligne 10")},
        {"AncienIbanInchange", Prelevement("ANCIEN_IBAN=" + IbanTiers), {}, QStringLiteral("Erreur : ligne 11, ANCIEN_IBAN (IBAN du débiteur avant modification) : égal à l'IBAN du débiteur (champ 5)")},
        {"AncienIbanFaux", Prelevement("ANCIEN_IBAN=FR7630006000011234567890180"), {}, QStringLiteral("Erreur : ligne 11, ANCIEN_IBAN (IBAN du débiteur avant modification) : ")},
        {"AncienneBanqueAutreQueSMNDA", Prelevement("ANCIENNE_BANQUE=OUI"), {}, QStringLiteral("Erreur : ligne 11, ANCIENNE_BANQUE (changement de banque du débiteur) : seule valeur admise SMNDA")},
        {"NouvelleBanqueEtAncienIbanEn2009", Prelevement("ANCIENNE_BANQUE=SMNDA|ANCIEN_IBAN=DE89370400440532013000"), {}, QStringLiteral("Erreur : ligne 11, ANCIENNE_BANQUE (changement de banque du débiteur) : la version 2009 (pain.008.001.02) écrit SMNDA à la place de l'ancien IBAN")},
        {"InstantanePourUnPrelevement", Prelevement("", LignePrelevement("1.00")), {"--instantane"}, QStringLiteral("Une Exception est survenue dans la fonction [TFFichePrincipale.Prelevement] -> --instantane (virements instantanés) ne vaut que pour un virement")},
        {"LotNiOuiNiNon", Virement(""), {"--lot=peut-etre"}, QStringLiteral("Comptabilisation par lot inconnue : « --lot=peut-etre »")},
    };
    for (const auto &c : cas) {
        TAffichageEnregistre affichage;
        EXPECT_FALSE(Lance(c.Source, c.Commutateurs, affichage)) << c.Nom;
        const QStringList &lignes = affichage.SortieErreur;
        EXPECT_TRUE(std::any_of(lignes.begin(), lignes.end(), [&](const QString &l) { return l.startsWith(c.Debut); }))
            << c.Nom << "\n"
            << lignes.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(QFile::exists(Cible)) << c.Nom;
    }

    // A new debtor bank on a debit that is not the first of its series:
    // written, some banks told to expect FRST.
    TAffichageEnregistre smnda;
    EXPECT_TRUE(Lance(Prelevement("ANCIENNE_BANQUE=SMNDA", LignePrelevement("1.00")), {}, smnda));
    EXPECT_EQ(smnda.SortieErreur, QStringList{QStringLiteral("Avertissement : ligne 11, ANCIENNE_BANQUE (changement de banque du débiteur) : après un changement de banque "
                                                             "du débiteur, des banques attendent le type de séquence FRST (premier de la série)")});

    // A line with its own DATE: its mandate checked against that date, never
    // against line 6's. Line 6 past serves no line when every line has its
    // own date: told, not refused; it is refused as soon as one line uses it.
    QList<QByteArray> entete = EntetePrelevement();
    entete[5] = "2021-06-01";
    const QByteArray avecDate = AvecNommes(LignePrelevement("1.00") + "||FRST", 13, "DATE=2024-06-05");
    TAffichageEnregistre dateDeLaLigne;
    EXPECT_TRUE(Lance(Fichier(entete + QList<QByteArray>{avecDate, "", AvecNommes(LignePrelevement("2.00", "COT-2"), 13, "DATE=2024-06-06")}), {}, dateDeLaLigne));
    EXPECT_EQ(dateDeLaLigne.SortieErreur, (QStringList{QStringLiteral("Avertissement : ligne 6 (date d'encaissement demandée) : date déjà passée (nous sommes le 2024-05-31), sans effet : "
                                                                      "chaque transaction a sa propre date (DATE=) : « 2021-06-01 »"),
                                                       QStringLiteral("Avertissement : ligne 12 : ligne vide ignorée")}));
    TAffichageEnregistre uneSansDate;
    EXPECT_FALSE(Lance(Fichier(entete + QList<QByteArray>{avecDate, LignePrelevement("2.00", "COT-2")}), {}, uneSansDate));
    EXPECT_EQ(uneSansDate.SortieErreur.value(0), QStringLiteral("Erreur : ligne 6 (date d'encaissement demandée) : date d'encaissement déjà passée (nous sommes le 2024-05-31) : "
                                                                "les banques refusent l'encaissement : « 2021-06-01 »"));
    EXPECT_EQ(uneSansDate.SortieErreur.filter(QStringLiteral("ligne 11")), QStringList()) << uneSansDate.SortieErreur.join(QLatin1Char('\n')).toStdString();

    // A single date other than line 6's: the file's date, and the summary's.
    TAffichageEnregistre uneDate;
    EXPECT_TRUE(Lance(Virement("DATE=2024-06-04"), {"--verifie"}, uneDate));
    EXPECT_TRUE(uneDate.Sortie.contains(QStringLiteral("Date d'exécution demandée : 2024-06-04\n"))) << uneDate.Sortie.toStdString();

    // A bank's rule: with -F, written with a warning.
    TAffichageEnregistre force;
    EXPECT_TRUE(Lance(Virement("ULTIME=" + longue), {"-F"}, force)) << force.SortieErreur.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Analyse(Lit(Cible)).Texte.contains(QStringLiteral("Nm=") + QString::fromLatin1(longue)));
}

// A line's DATE compared with today (2024-05-31 for these sources) as line 6
// is: written, with the warning line 6 would have.
TEST_F(ChampsNommes, DateDeLaLigneEtAujourdhui)
{
    struct {
        const char *Nom;
        QByteArray Date;
        QStringList Avertissements;
        bool EnPrelevement = false;
    } const cas[] = {
        {"ExecutionDejaPassee", "DATE=2024-05-30", {QStringLiteral("Avertissement : ligne 10, DATE (date d'exécution demandée) : date d'exécution déjà passée (nous sommes le 2024-05-31) : la banque exécute au plus tôt, ou refuse : « 2024-05-30 »"), QStringLiteral("Avertissement : ligne 10, DATE (date d'exécution demandée) : date d'exécution antérieure à la création du fichier : « 2024-05-30 »")}},
        {"APlusDUnAn", "DATE=2025-06-04", {QStringLiteral("Avertissement : ligne 10, DATE (date d'exécution demandée) : date à plus d'un an (nous sommes le 2024-05-31), que des banques refusent : « 2025-06-04 »")}},
        {"DansUnAnJuste", "DATE=2025-05-30", {}},
        {"Aujourdhui", "DATE=2024-05-31", {}},
        // A collection on the day of the file (a Friday), as line 6 would be.
        {"EncaissementLeJourDeCreation", "DATE=2024-05-31", {QStringLiteral("Avertissement : ligne 11, DATE (date d'encaissement demandée) : moins d'un jour ouvré TARGET après la création du fichier (2024-05-31) : des banques reportent ou refusent l'encaissement : « 2024-05-31 »")}, true},
        {"EncaissementLeJourOuvreSuivant", "DATE=2024-06-03", {}, true},
        // Blanks after the named fields, as an empty field.
        {"BlancsApresLesChampsNommes", "DATE=2024-06-04|  ", {}},
        {"TabulationApresLesChampsNommes", "ULTIME=X|\t", {}, true},
    };
    for (const auto &c : cas) {
        TAffichageEnregistre affichage;
        EXPECT_TRUE(Lance(c.EnPrelevement ? Prelevement(c.Date) : Virement(c.Date), {}, affichage)) << c.Nom;
        EXPECT_EQ(affichage.SortieErreur, c.Avertissements) << c.Nom;
    }
}

// Three dates and two sequence types: one block per date and type present,
// by date then type, each with its count, its sum and line 5 followed by the
// date and the type; the lines of each in source order.
TEST_F(ChampsNommes, UnBlocParDateEtTypeDeSequence)
{
    const QByteArray source = SourcesSepafil::Prelevement({
        AvecNommes(LignePrelevement("1.00", "C-1") + "||FRST", 13, "DATE=2024-06-10"),
        LignePrelevement("2.00", "C-2"), // line 6's date, 2024-06-05
        AvecNommes(LignePrelevement("3.00", "C-3"), 13, "DATE=2024-06-07"),
        AvecNommes(LignePrelevement("4.00", "C-4") + "||FRST", 13, "DATE=2024-06-05"),
        AvecNommes(LignePrelevement("5.00", "C-5"), 13, "DATE=2024-06-10"),
        AvecNommes(LignePrelevement("6.00", "C-6") + "||FRST", 13, "OBJET=SUPP|DATE=2024-06-10"),
        AvecNommes(LignePrelevement("7.00", "C-7"), 13, "DATE=2024-06-05"),
    });
    const QString arbre = Convertit(source);
    QStringList blocs;
    for (const QString &ligne : arbre.split(QLatin1Char('\n')))
        if (ligne.startsWith(QStringLiteral("   PmtInfId=")) || ligne.startsWith(QStringLiteral("   NbOfTxs=")) || ligne.startsWith(QStringLiteral("   CtrlSum="))
            || ligne.startsWith(QStringLiteral("    SeqTp=")) || ligne.startsWith(QStringLiteral("   ReqdColltnDt=")) || ligne.startsWith(QStringLiteral("     EndToEndId=")))
            blocs << ligne.trimmed();
    EXPECT_EQ(blocs.join(QLatin1Char('\n')), QStringLiteral("NbOfTxs=7\nCtrlSum=28.00\n"
                                                            "PmtInfId=LOT-2-20240605-FRST\nNbOfTxs=1\nCtrlSum=4.00\nSeqTp=FRST\nReqdColltnDt=2024-06-05\nEndToEndId=C-4\n"
                                                            "PmtInfId=LOT-2-20240605-RCUR\nNbOfTxs=2\nCtrlSum=9.00\nSeqTp=RCUR\nReqdColltnDt=2024-06-05\nEndToEndId=C-2\nEndToEndId=C-7\n"
                                                            "PmtInfId=LOT-2-20240607-RCUR\nNbOfTxs=1\nCtrlSum=3.00\nSeqTp=RCUR\nReqdColltnDt=2024-06-07\nEndToEndId=C-3\n"
                                                            "PmtInfId=LOT-2-20240610-FRST\nNbOfTxs=2\nCtrlSum=7.00\nSeqTp=FRST\nReqdColltnDt=2024-06-10\nEndToEndId=C-1\nEndToEndId=C-6\n"
                                                            "PmtInfId=LOT-2-20240610-RCUR\nNbOfTxs=1\nCtrlSum=5.00\nSeqTp=RCUR\nReqdColltnDt=2024-06-10\nEndToEndId=C-5"));

    // --verifie tells the blocks.
    TAffichageEnregistre verifie;
    EXPECT_TRUE(LanceTraitement({"--verifie", "--slev", "-S" + QFile::encodeName(Source)}, verifie));
    EXPECT_EQ(verifie.Sortie, QStringLiteral("Prélèvements SEPA de base (CORE), version 2009 (pain.008.001.02)\n"
                                             "7 transaction(s), montant total 28.00 EUR\n"
                                             "Frais partagés selon les règles du schéma (SLEV) dans chaque bloc\n"
                                             "Objets (OBJET) : SUPP (1)\n"
                                             "Blocs de paiement :\n"
                                             "  LOT-2-20240605-FRST : 2024-06-05 FRST, 1 transaction(s), 4.00 EUR\n"
                                             "  LOT-2-20240605-RCUR : 2024-06-05 RCUR, 2 transaction(s), 9.00 EUR\n"
                                             "  LOT-2-20240607-RCUR : 2024-06-07 RCUR, 1 transaction(s), 3.00 EUR\n"
                                             "  LOT-2-20240610-FRST : 2024-06-10 FRST, 2 transaction(s), 7.00 EUR\n"
                                             "  LOT-2-20240610-RCUR : 2024-06-10 RCUR, 1 transaction(s), 5.00 EUR\n"
                                             "Résultat : le fichier peut être écrit (0 avertissement(s))\n"));

    // Transfers: the date alone; a DATE equal to line 6 is line 6's block.
    const QString virements = Convertit(SourcesSepafil::Virement({AvecNommes(LigneVirement("1.00", "V-1"), 10, "DATE=2024-06-04"), LigneVirement("2.00", "V-2"),
                                                                  AvecNommes(LigneVirement("3.00", "V-3"), 10, "DATE=2024-06-03")}),
                                        {"-V2019"});
    EXPECT_TRUE(virements.contains(QStringLiteral("   PmtInfId=LOT-1-20240603\n   PmtMtd=TRF\n   NbOfTxs=2\n   CtrlSum=5.00\n"))) << virements.toStdString();
    EXPECT_TRUE(virements.contains(QStringLiteral("   PmtInfId=LOT-1-20240604\n   PmtMtd=TRF\n   NbOfTxs=1\n   CtrlSum=1.00\n")));
    EXPECT_EQ(virements.count(QStringLiteral("    Dt=")), 2);
}

// The category purpose goes in its block's payment type: one block per
// category, named after it, "-SANS" for the lines without one.
TEST_F(ChampsNommes, UnBlocParCategorie)
{
    const QString arbre = Convertit(SourcesSepafil::Virement({AvecNommes(LigneVirement("1.00", "V-1"), 10, "CATEGORIE=SUPP"), LigneVirement("2.00", "V-2"),
                                                              AvecNommes(LigneVirement("3.00", "V-3"), 10, "CATEGORIE=SALA"),
                                                              AvecNommes(LigneVirement("4.00", "V-4"), 10, "CATEGORIE=SUPP")}));
    QStringList blocs;
    for (const QString &ligne : arbre.split(QLatin1Char('\n')))
        if (ligne.startsWith(QStringLiteral("   PmtInfId=")) || ligne.startsWith(QStringLiteral("   NbOfTxs=")) || ligne.startsWith(QStringLiteral("   CtrlSum="))
            || ligne.startsWith(QStringLiteral("     Cd=S")) || ligne.startsWith(QStringLiteral("     EndToEndId=")))
            blocs << ligne.trimmed();
    EXPECT_EQ(blocs.join(QLatin1Char(' ')), QStringLiteral("NbOfTxs=4 CtrlSum=10.00 PmtInfId=LOT-1-SANS NbOfTxs=1 CtrlSum=2.00 Cd=SEPA EndToEndId=V-2 "
                                                           "PmtInfId=LOT-1-SALA NbOfTxs=1 CtrlSum=3.00 Cd=SEPA Cd=SALA EndToEndId=V-3 "
                                                           "PmtInfId=LOT-1-SUPP NbOfTxs=2 CtrlSum=5.00 Cd=SEPA Cd=SUPP EndToEndId=V-1 EndToEndId=V-4"));
    // One category for the whole file: one block, line 5 as it is.
    EXPECT_TRUE(Convertit(Virement("CATEGORIE=SALA")).contains(QStringLiteral("   PmtInfId=LOT-1\n")));
}

TEST_F(ChampsNommes, IdentifiantDuLotTropLongPourLesDates)
{
    QList<QByteArray> entete = EntetePrelevement();
    entete[4] = QByteArray(22, 'L'); // 22 + "-20240610" + "-FRST" = 36
    TAffichageEnregistre affichage;
    EXPECT_FALSE(Lance(Fichier(entete + QList<QByteArray>{AvecNommes(LignePrelevement("1.00") + "||FRST", 13, "DATE=2024-06-10"), LignePrelevement("1.00", "C-2")}), {},
                       affichage));
    EXPECT_EQ(affichage.SortieErreur.value(0), QStringLiteral("Erreur : ligne 5 (identifiant du lot) : 22 caractères, trop pour y ajouter la date et le type de séquence "
                                                              "de chacun des 2 blocs (« -20240605-RCUR »...) sans dépasser 35"));
    entete[4] = QByteArray(21, 'L');
    EXPECT_TRUE(Lance(Fichier(entete + QList<QByteArray>{AvecNommes(LignePrelevement("1.00") + "||FRST", 13, "DATE=2024-06-10"), LignePrelevement("1.00", "C-2")}), {},
                      affichage));
}
// Each block is one more reading of the source: a file of more than 1000
// blocks is refused, its blocks' totals never held beyond that.
TEST_F(ChampsNommes, TropDeBlocs)
{
    QList<QByteArray> lignes;
    const QDate premier(2024, 6, 3);
    for (int k = 0; k <= 1000; ++k)
        lignes << AvecNommes(LigneVirement("1.00", "V-" + QByteArray::number(k)), 10, "DATE=" + premier.addDays(k).toString(Qt::ISODate).toLatin1());
    TAffichageEnregistre affichage;
    EXPECT_FALSE(Lance(SourcesSepafil::Virement(lignes), {"-F"}, affichage));
    EXPECT_TRUE(affichage.SortieErreur.contains(QStringLiteral("Erreur : plus de 1000 blocs de paiement (dates, types de séquence et catégories) : faites un fichier par période")))
        << affichage.SortieErreur.join(QLatin1Char('\n')).toStdString();
    lignes.removeLast();
    TAffichageEnregistre mille;
    EXPECT_TRUE(Lance(SourcesSepafil::Virement(lignes), {"-F"}, mille)) << mille.SortieErreur.join(QLatin1Char('\n')).toStdString();
}
} // namespace
