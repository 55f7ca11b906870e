// The rules a file must follow for the bank to take it, run through the whole
// conversion: each table holds the lines that break one rule, and what the
// run says of them. An error leaves no file and an existing target as it was;
// a warning lets the file be written.

#include "Convertisseur.h"
#include "OutilsSepafil.h"
#include "SourcesSepafil.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace OutilsSepafil;
using namespace SourcesSepafil;

namespace
{
const QString PrefixeVirement = QStringLiteral("Une exception est survenue dans la fonction [TFFichePrincipale.Virement] ->  ");
const QString PrefixePrelevement = QStringLiteral("Une Exception est survenue dans la fonction [TFFichePrincipale.Prelevement] -> ");

struct CasRegle {
    const char *Nom;
    QByteArray Source;
    QByteArrayList Commutateurs;
    // Every line on standard error but the failure's last ("n erreur(s) ...").
    QStringList Lignes;
    bool Ecrit = false; // warnings only: the file is written
};

void PrintTo(const CasRegle &Cas, std::ostream *Sortie)
{
    *Sortie << Cas.Nom;
}

class ReglesBancaires : public testing::TestWithParam<CasRegle>
{
};

TEST_P(ReglesBancaires, ErreursEtAvertissements)
{
    const CasRegle &cas = GetParam();
    QTemporaryDir dossier;
    const QString source = dossier.filePath(QStringLiteral("source.txt"));
    const QString cible = dossier.filePath(QStringLiteral("cible.xml"));
    Ecrit(source, cas.Source);
    Ecrit(cible, "ANCIEN");
    TAffichageEnregistre affichage;
    QByteArrayList parametres = cas.Commutateurs;
    parametres << "-S" + QFile::encodeName(source) << "-C" + QFile::encodeName(cible);
    EXPECT_EQ(LanceTraitement(parametres, affichage), cas.Ecrit);

    QStringList attendu = cas.Lignes;
    if (!cas.Ecrit) {
        const auto erreurs = cas.Lignes.filter(QRegularExpression(QStringLiteral("^Erreur : "))).size();
        const QString prefixe = cas.Source.startsWith("VIR") ? PrefixeVirement : PrefixePrelevement;
        attendu << prefixe + QStringLiteral("%1 erreur(s) dans le fichier source : aucun fichier écrit").arg(erreurs);
    }
    EXPECT_EQ(affichage.SortieErreur, attendu);
    EXPECT_TRUE(affichage.Fenetres.isEmpty());
    if (cas.Ecrit)
        EXPECT_TRUE(Lit(cible).startsWith("<?xml"));
    else
        EXPECT_EQ(Lit(cible), "ANCIEN");
    EXPECT_EQ(Contenu(dossier.path()), (QStringList{QStringLiteral("cible.xml"), QStringLiteral("source.txt")}));
}

QByteArray AvecBicEmetteurSuisse()
{
    QList<QByteArray> entete = EnteteVirement();
    entete[7] = "CH9300762011623852957";
    entete[8] = "UBSWCHZH80A";
    return Fichier(entete + QList<QByteArray>{"E2E|1.00|BNPAFRPP|Creancier|" + SourcesSepafil::IbanTiers});
}

QByteArray SansBicEmetteurSuisse()
{
    QList<QByteArray> entete = EnteteVirement();
    entete[7] = "CH9300762011623852957";
    entete[8] = "";
    return Fichier(entete + QList<QByteArray>{"E2E|1.00||Creancier|" + SourcesSepafil::IbanTiers});
}

QByteArray AvecEntete(QList<QByteArray> entete, int index, const QByteArray &valeur, const QList<QByteArray> &transactions)
{
    entete[index] = valeur;
    return Fichier(entete + transactions);
}

// "Erreur : " or "Avertissement : " and the rest; `valeur` quoted at the end.
QString E(const QString &texte, const QString &valeur = QString())
{
    return QStringLiteral("Erreur : ") + texte + (valeur.isEmpty() ? QString() : QStringLiteral(" : « %1 »").arg(valeur));
}

QString A(const QString &texte, const QString &valeur = QString())
{
    return QStringLiteral("Avertissement : ") + texte + (valeur.isEmpty() ? QString() : QStringLiteral(" : « %1 »").arg(valeur));
}

QString L(const char *texte)
{
    return QString::fromUtf8(texte);
}

QString N(int n, char c)
{
    return QString(n, QLatin1Char(c));
}

// A bank's rule broken under -F.
const QString Force = QStringLiteral(" (écrit malgré tout : -F)");

const QString Schema35 = QStringLiteral("texte de 36 caractères, le schéma en admet 35 au plus");

// Values the schema of the message refuses: no switch lets them through.
INSTANTIATE_TEST_SUITE_P(
    Schema, ReglesBancaires,
    testing::Values(
        CasRegle{"ValeursVides", Prelevement({"|1.00|BNPAFRPP||" + IbanTiers + "||M"}), {}, {E(L("ligne 11, champ 1 (référence de bout en bout) : valeur obligatoire vide")), E(L("ligne 11, champ 4 (nom du débiteur) : valeur obligatoire vide")), E(L("ligne 11, champ 6 (date de signature du mandat) : valeur obligatoire vide"))}},
        CasRegle{"TextesTropLongsMemeForces", AvecEntete(EnteteVirement(), 1, QByteArray(36, 'M'), {"E2E|1.00|BNPAFRPP|" + QByteArray(141, 'n') + '|' + IbanTiers}), {"-F"}, {E(L("ligne 2 (identifiant du message) : ") + Schema35, N(36, 'M')), E(L("ligne 10, champ 4 (nom du créancier) : texte de 141 caractères, le schéma en admet 140 au plus"), N(80, 'n') + L("… (141 caractères)"))}},
        CasRegle{"TranslitterationQuiAllonge", AvecEntete(EnteteVirement(), 4, "LOT-\x8C\x8C-\x80\x80\x80-" + QByteArray(22, '9'), {LigneVirement("1.00")}), {"-L"}, {E(L("ligne 5 (identifiant du lot) : une fois ramené au jeu latin SEPA (-L), texte de 41 caractères, le schéma en admet 35 au plus"), L("LOT-ŒŒ-€€€-") + N(22, '9'))}},
        CasRegle{"BicMalForme", Prelevement({"C|1.00|BNPA|Adherent|" + IbanTiers + "|2021-09-01|M"}), {}, {E(L("ligne 11, champ 3 (BIC de la banque du débiteur) : BIC d'une forme refusée par le schéma (8 ou 11 lettres et chiffres)"), L("BNPA"))}},
        CasRegle{"MontantsDeFormeRefusee", Virement({LigneVirement("-5.00"), LigneVirement("12.345678", "E2E-2"), LigneVirement("1E2", "E2E-3")}), {"-F"}, {E(L("ligne 10, champ 2 (montant) : montant négatif"), L("-5.00")), E(L("ligne 11, champ 2 (montant) : montant de plus de cinq décimales, le schéma en admet cinq au plus"), L("12.345678")), E(L("ligne 12, champ 2 (montant) : montant d'une forme refusée par le schéma (chiffres et \".\" seulement, sans exposant)"), L("1E2"))}},
        CasRegle{"DateImpossible", AvecEntete(EntetePrelevement(), 5, "2024-02-30", {LignePrelevement("1.00")}), {}, {E(L("ligne 6 (date d'encaissement demandée) : date refusée par le schéma (attendu AAAA-MM-JJ)"), L("2024-02-30"))}},
        CasRegle{"DateHeure", AvecEntete(EnteteVirement(), 2, "31/05/2024 09:30", {LigneVirement("1.00")}), {}, {E(L("ligne 3 (date et heure de création) : date et heure refusées par le schéma (attendu AAAA-MM-JJThh:mm:ss)"), L("31/05/2024 09:30"))}},
        CasRegle{"AucuneTransaction", Fichier(EnteteVirement()), {"-F"}, {E(L("le fichier ne contient aucune transaction, le schéma en exige au moins une"))}},
        CasRegle{"SommeDeControleDePlusDe18Chiffres", Virement({LigneVirement("9999999999999999.99"), LigneVirement("9999999999999999.99", "E2E-2")}), {"-F"}, {A(L("ligne 10, champ 2 (montant) : montant supérieur à 999999999.99, le plus grand que les banques acceptent"), L("9999999999999999.99")) + Force, A(L("ligne 11, champ 2 (montant) : montant supérieur à 999999999.99, le plus grand que les banques acceptent"), L("9999999999999999.99")) + Force, E(L("somme de contrôle de 19 chiffres, le schéma en admet 18 au plus"))}},
        CasRegle{"TypeDeSequenceInconnu", Prelevement({LignePrelevement("1.00") + "||FIRST"}), {"-F"}, {E(L("ligne 11, champ 9 (type de séquence) : type de séquence inconnu, FRST, RCUR, OOFF ou FNAL (vide : RCUR)"), L("FIRST"))}}),
    NomDuCas());

const QString Utf8Lu = QStringLiteral("Avertissement : le fichier source, sans marque d'ordre des octets (BOM), est en UTF-8 : il est lu en UTF-8 "
                                      "(enregistrez-le en « UTF-8 avec BOM » pour que ce soit sûr)");

// Names and identifiers.
INSTANTIATE_TEST_SUITE_P(
    Textes, ReglesBancaires,
    testing::Values(
        CasRegle{"NomDePlusDe70", Virement({"E2E|1.00|BNPAFRPP|" + QByteArray(83, 'n') + '|' + IbanTiers}), {}, {E(L("ligne 10, champ 4 (nom du créancier) : 83 caractères, les banques n'en acceptent que 70"), N(80, 'n') + L("… (83 caractères)"))}},
        CasRegle{"NomDeLEnteteDePlusDe70", AvecEntete(EntetePrelevement(), 3, QByteArray(71, 'e'), {LignePrelevement("1.00")}), {}, {E(L("ligne 4 (nom de l'émetteur) : 71 caractères, les banques n'en acceptent que 70"), N(71, 'e'))}},
        CasRegle{"ValeursDeBlancs", Prelevement({"   |1.00|BNPAFRPP| |" + IbanTiers + "|2021-09-01|\t"}), {}, {E(L("ligne 11, champ 1 (référence de bout en bout) : valeur faite seulement de blancs, que les banques tiennent pour vide"), L("   ")), E(L("ligne 11, champ 4 (nom du débiteur) : valeur faite seulement de blancs, que les banques tiennent pour vide"), L(" ")), E(L("ligne 11, champ 7 (référence unique du mandat) : valeur faite seulement de blancs, que les banques tiennent pour vide"), L("\t"))}},
        CasRegle{"IdentifiantsHorsDuJeuOuBarres", Virement({LigneVirement("1.00", "E2E_1"), LigneVirement("1.00", "/E2E"), LigneVirement("1.00", "E2E/"), LigneVirement("1.00", "E2E//2")}), {}, {E(L("ligne 10, champ 1 (référence de bout en bout) : caractère « _ » hors du jeu latin SEPA, refusé dans un identifiant (-L le remplace)"), L("E2E_1")), E(L("ligne 11, champ 1 (référence de bout en bout) : identifiant qui commence ou finit par « / » ou contient « // », ce que les banques refusent"), L("/E2E")), E(L("ligne 12, champ 1 (référence de bout en bout) : identifiant qui commence ou finit par « / » ou contient « // », ce que les banques refusent"), L("E2E/")), E(L("ligne 13, champ 1 (référence de bout en bout) : identifiant qui commence ou finit par « / » ou contient « // », ce que les banques refusent"), L("E2E//2"))}},
        CasRegle{"PointDInterrogationDansUnIdentifiant", Virement({"E2E-\xF0\x9F\x98\x80|1.00|BNPAFRPP|Creancier|" + IbanTiers}), {"-F"}, {E(L("ligne 10, champ 1 (référence de bout en bout) : « ? » dans un identifiant, que les banques refusent (un caractère sans équivalent y a peut-être été remplacé)"), L("E2E-?")), Utf8Lu, A(L("1 caractère(s) sans équivalent en Windows-1252 : les lettres ramenées à leur lettre de base (Ł en L, ř en r), les autres remplacés par « ? »"))}},
        // A blank inside a mandate reference, as typed from a paper form.
        CasRegle{"MandatAvecUnBlanc", Prelevement({"COT-1|1.00|BNPAFRPP|Adherent|" + IbanTiers + "|2021-09-01|RUM 2021 001"}), {}, {E(L("ligne 11, champ 7 (référence unique du mandat) : blanc dans la référence du mandat, que des banques refusent : l'écrire sans blanc (RUM-2021-001, par exemple)"), L("RUM 2021 001"))}},
        CasRegle{"MandatAvecUnBlancForce", Prelevement({"COT-1|1.00|BNPAFRPP|Adherent|" + IbanTiers + "|2021-09-01|RUM 1"}), {"-F"}, {A(L("ligne 11, champ 7 (référence unique du mandat) : blanc dans la référence du mandat, que des banques refusent : l'écrire sans blanc (RUM-1, par exemple)"), L("RUM 1")) + Force}, true},
        CasRegle{"IdentifiantDePlusDe35", Prelevement({"C|1.00|BNPAFRPP|Adherent|" + IbanTiers + "|2021-09-01|" + QByteArray(36, 'M')}), {}, {E(L("ligne 11, champ 7 (référence unique du mandat) : ") + Schema35, N(36, 'M'))}}),
    NomDuCas());

// Accounts and banks.
INSTANTIATE_TEST_SUITE_P(
    Comptes, ReglesBancaires,
    testing::Values(
        CasRegle{"CleIbanFausse", Virement({"E2E|10.00|BNPAFRPP|Creancier|FR1420041010050500013M02607"}), {}, {E(L("ligne 10, champ 5 (IBAN du créancier) : IBAN dont la clé de contrôle est fausse"), L("FR1420041010050500013M02607"))}},
        CasRegle{"IbanEnMinuscules", Virement({"E2E|10.00|BNPAFRPP|Creancier|fr1420041010050500013m02606"}), {}, {A(L("ligne 10, champ 5 (IBAN du créancier) : IBAN écrit sans blancs et en majuscules, FR1420041010050500013M02606"), L("fr1420041010050500013m02606"))}, true},
        CasRegle{"IbanAvecEspaces", AvecEntete(EnteteVirement(), 7, "FR76 3000 6000 0112 3456 7890 189", {LigneVirement("1.00")}), {}, {A(L("ligne 8 (IBAN du débiteur) : IBAN écrit sans blancs et en majuscules, FR7630006000011234567890189"), L("FR76 3000 6000 0112 3456 7890 189"))}, true},
        CasRegle{"PartieNationaleAllemandeAvecUneLettre", Virement({"E2E|10.00||Creancier|DE0537040044053201300A"}), {"-F"}, {A(L("ligne 10, champ 5 (IBAN du créancier) : IBAN dont la partie nationale n'a pas la forme de celles du pays DE (8n10n : n chiffres, a lettres, c lettres ou chiffres)"), L("DE0537040044053201300A")) + Force}, true},
        CasRegle{"CleRIBFausse", Virement({"E2E|10.00|BNPAFRPP|Creancier|FR0630006000011234567890188"}), {}, {E(L("ligne 10, champ 5 (IBAN du créancier) : IBAN dont la clé nationale (clé RIB) est fausse"), L("FR0630006000011234567890188"))}},
        // Right mod 97, wrong national key: Spain's CCC digits, Italy's CIN.
        CasRegle{"ChiffresDuCCCFaux", Virement({"E2E|10.00||Creancier|ES2921000418460200051332"}), {}, {E(L("ligne 10, champ 5 (IBAN du créancier) : IBAN dont la clé nationale (chiffres de contrôle du CCC) est fausse"), L("ES2921000418460200051332"))}},
        CasRegle{"CINFaux", Prelevement({"COT-1|1.00||Adherent|IT64Y0542811101000000123456|2021-09-01|MANDAT-1"}), {}, {E(L("ligne 11, champ 5 (IBAN du débiteur) : IBAN dont la clé nationale (CIN) est fausse"), L("IT64Y0542811101000000123456"))}},
        CasRegle{"ClesEspagnoleEtItalienneJustes", Virement({"E2E|10.00||Creancier|ES9121000418450200051332", "E2E-2|10.00||Creancier|IT60X0542811101000000123456"}), {}, {}, true},
        CasRegle{"BicDeTest", Virement({"E2E|10.00|BNPAFRP0|Creancier|" + IbanTiers}), {}, {A(L("ligne 10, champ 3 (BIC de la banque du créancier) : BIC de test (8e caractère « 0 »), qui ne mène à aucune banque pour un vrai paiement"), L("BNPAFRP0"))}, true},
        CasRegle{"BicDUnPaysInconnu", Virement({"E2E|10.00|BNPAUKPP|Creancier|" + IbanTiers}), {}, {E(L("ligne 10, champ 3 (BIC de la banque du créancier) : BIC dont le pays (5e et 6e caractères) n'est pas dans la liste ISO 3166 (GB et non UK, par exemple) : le BIC est mal recopié"), L("BNPAUKPP"))}},
        CasRegle{"CompteSuisseSansBIC", Virement({"E2E|1.00||Creancier|CH9300762011623852957"}), {"-AFR|75001|Paris"}, {E(L("ligne 10, champ 3 (BIC de la banque du créancier) : l'IBAN CH est d'un pays SEPA hors de l'Espace économique européen, le BIC est exigé"))}},
        CasRegle{"EmetteurSuisseSansBIC", SansBicEmetteurSuisse(), {"-ACH|8001|Zurich"}, {E(L("ligne 9 (BIC de la banque du débiteur) : l'IBAN de l'émetteur est d'un pays SEPA hors de l'Espace économique européen, le BIC est exigé")), E(L("ligne 10, champ 3 (BIC de la banque du créancier) : l'IBAN de l'émetteur est d'un pays SEPA hors de l'Espace économique européen, le BIC est exigé"))}},
        CasRegle{"IbanHorsSEPA", Virement({"E2E|10.00||Creancier|BR1800360305000010009795493C1"}), {}, {E(L("ligne 10, champ 5 (IBAN du créancier) : IBAN d'un pays hors de la zone SEPA (BR)"), L("BR1800360305000010009795493C1"))}},
        CasRegle{"IbanDeLongueurFausse", AvecEntete(EnteteVirement(), 7, "FR142004101005050013M02606", {LigneVirement("1.00")}), {}, {E(L("ligne 8 (IBAN du débiteur) : IBAN de 26 caractères, ceux du pays FR en ont 27"), L("FR142004101005050013M02606"))}},
        CasRegle{"BicQueSeul2019Admet", Virement({"E2E|10.00|BNPAFR1P|Creancier|" + IbanTiers}), {"-V2019"}, {E(L("ligne 10, champ 3 (BIC de la banque du créancier) : BIC d'une forme que les banques refusent (4 lettres pour la banque, 2 pour le pays, puis 2 et 3 facultatifs lettres ou chiffres)"), L("BNPAFR1P"))}}),
    NomDuCas());

INSTANTIATE_TEST_SUITE_P(
    Montants, ReglesBancaires,
    testing::Values(CasRegle{"PlusDeDeuxDecimalesMemeForce", Virement({LigneVirement("10.001"), LigneVirement("10.000", "E2E-2")}), {"-F"}, {E(L("ligne 10, champ 2 (montant) : montant de plus de deux décimales"), L("10.001"))}},
                    // A French spreadsheet's amounts: the number to write instead.
                    CasRegle{"VirguleDecimale", Virement({LigneVirement("1,50"), LigneVirement("1 000,00", "E2E-2"), LigneVirement("1.000.000,50", "E2E-3"), LigneVirement("1 000.00", "E2E-4"), LigneVirement("1,5,0", "E2E-5")}), {"-F"}, {E(L("ligne 10, champ 2 (montant) : montant écrit avec une virgule : écrire 1.50, avec un point pour les décimales"), L("1,50")), E(L("ligne 11, champ 2 (montant) : montant écrit avec une virgule : écrire 1000.00, avec un point pour les décimales et sans séparateur de milliers"), L("1 000,00")), E(L("ligne 12, champ 2 (montant) : montant écrit avec une virgule : écrire 1000000.50, avec un point pour les décimales et sans séparateur de milliers"), L("1.000.000,50")), E(L("ligne 13, champ 2 (montant) : montant écrit avec un séparateur de milliers : écrire 1000.00, sans séparateur"), L("1 000.00")), E(L("ligne 14, champ 2 (montant) : montant d'une forme refusée par le schéma (chiffres et \".\" seulement, sans exposant)"), L("1,5,0"))}},
                    // A zero is a zero, whatever its sign; other signs are refused by the schema.
                    CasRegle{"ZeroNegatif", Virement({LigneVirement("-0"), LigneVirement("-0.00", "E2E-2"), LigneVirement("-00", "E2E-3"), LigneVirement("-.0", "E2E-4"), LigneVirement("-0.", "E2E-5"), LigneVirement(" -0", "E2E-6")}), {}, {E(L("ligne 10, champ 2 (montant) : montant nul, les banques veulent au moins 0.01"), L("-0")), E(L("ligne 11, champ 2 (montant) : montant nul, les banques veulent au moins 0.01"), L("-0.00")), E(L("ligne 12, champ 2 (montant) : montant nul, les banques veulent au moins 0.01"), L("-00")), E(L("ligne 13, champ 2 (montant) : montant nul, les banques veulent au moins 0.01"), L("-.0")), E(L("ligne 14, champ 2 (montant) : montant nul, les banques veulent au moins 0.01"), L("-0.")), E(L("ligne 15, champ 2 (montant) : montant nul, les banques veulent au moins 0.01"), L(" -0"))}},
                    CasRegle{"ZeroNegatifForceEcritSansSigne", Virement({LigneVirement("-0.00"), LigneVirement("1.00", "E2E-2")}), {"-F"}, {A(L("ligne 10, champ 2 (montant) : montant nul, les banques veulent au moins 0.01"), L("-0.00")) + Force}, true},
                    CasRegle{"AutresSignes", Virement({LigneVirement("-5"), LigneVirement("- 5", "E2E-2"), LigneVirement("--5", "E2E-3"), LigneVirement("+-0", "E2E-4")}), {"-F"}, {E(L("ligne 10, champ 2 (montant) : montant négatif"), L("-5")), E(L("ligne 11, champ 2 (montant) : montant d'une forme refusée par le schéma (chiffres et \".\" seulement, sans exposant)"), L("- 5")), E(L("ligne 12, champ 2 (montant) : montant d'une forme refusée par le schéma (chiffres et \".\" seulement, sans exposant)"), L("--5")), E(L("ligne 13, champ 2 (montant) : montant d'une forme refusée par le schéma (chiffres et \".\" seulement, sans exposant)"), L("+-0"))}},
                    CasRegle{"BlancsAutourDuMontant", Virement({LigneVirement(" 10.00"), LigneVirement("2.50\t", "E2E-2")}), {}, {A(L("ligne 10, champ 2 (montant) : montant écrit sans les blancs qui l'entourent, 10.00"), L(" 10.00")), A(L("ligne 11, champ 2 (montant) : montant écrit sans les blancs qui l'entourent, 2.50"), L("2.50\t"))}, true},
                    CasRegle{"HorsDesBornesDesBanques", Virement({LigneVirement("0.00"), LigneVirement("1000000000.00", "E2E-2"), LigneVirement("12.345", "E2E-3")}), {}, {E(L("ligne 10, champ 2 (montant) : montant nul, les banques veulent au moins 0.01"), L("0.00")), E(L("ligne 11, champ 2 (montant) : montant supérieur à 999999999.99, le plus grand que les banques acceptent"), L("1000000000.00")), E(L("ligne 12, champ 2 (montant) : montant de plus de deux décimales"), L("12.345"))}}),
    NomDuCas());

INSTANTIATE_TEST_SUITE_P(
    IdentifiantCreancier, ReglesBancaires,
    testing::Values(CasRegle{"CleFausse", AvecEntete(EntetePrelevement(), 9, "FR12ZZZ123456", {LignePrelevement("1.00")}), {}, {E(L("ligne 10 (identifiant créancier SEPA) : identifiant créancier dont la clé de contrôle est fausse"), L("FR12ZZZ123456"))}},
                    CasRegle{"PaysHorsSEPA", AvecEntete(EntetePrelevement(), 9, "US72ZZZ123456", {LignePrelevement("1.00")}), {}, {E(L("ligne 10 (identifiant créancier SEPA) : identifiant créancier d'un pays hors de la zone SEPA (US)"), L("US72ZZZ123456"))}},
                    CasRegle{"FormeFausse", AvecEntete(EntetePrelevement(), 9, "FR72-123456", {LignePrelevement("1.00")}), {}, {E(L("ligne 10 (identifiant créancier SEPA) : identifiant créancier d'une forme refusée (pays, 2 chiffres de clé, code d'activité de 3 lettres "
                                                                                                                                    "ou chiffres, identifiant national ; FR72ZZZ123456 par exemple)"),
                                                                                                                                  L("FR72-123456"))}},
                    CasRegle{"FrancaisDe14Caracteres", AvecEntete(EntetePrelevement(), 9, "FR41ZZZ1234567", {LignePrelevement("1.00")}), {}, {A(L("ligne 10 (identifiant créancier SEPA) : identifiant créancier français de 14 caractères, il en a 13"), L("FR41ZZZ1234567"))}, true},
                    CasRegle{"AllemandAvecSonCodeDActivite", AvecEntete(EntetePrelevement(), 9, "DE32ABC123456", {LignePrelevement("1.00")}), {}, {}, true}),
    NomDuCas());

const QString DateRefusee = QStringLiteral("date d'une forme que les banques refusent (AAAA-MM-JJ exactement : ni blanc, ni fuseau horaire, ni signe, une année de quatre chiffres)");
const QString DateHeureRefusee = QStringLiteral("date et heure d'une forme que les banques refusent (AAAA-MM-JJThh:mm:ss exactement : ni blanc, ni fuseau horaire, ni fraction de "
                                                "seconde, ni signe, une année de quatre chiffres)");

QByteArray PrelevementDates(const QByteArray &creation, const QByteArray &encaissement, const QByteArray &signature)
{
    QList<QByteArray> entete = EntetePrelevement();
    entete[2] = creation;
    entete[5] = encaissement;
    return Fichier(entete + QList<QByteArray>{"COT-1|1.00|BNPAFRPP|Adherent|" + IbanTiers + '|' + signature + "|MANDAT-1"});
}

// Creation on Friday 31 May 2024, the day the tests' clock says it is; the
// next TARGET business day is Monday 3 June.
INSTANTIATE_TEST_SUITE_P(
    Dates, ReglesBancaires,
    testing::Values(
        CasRegle{"EncaissementAvantLaCreation", PrelevementDates("2024-05-31T10:00:00", "2024-05-30", "2021-09-01"), {}, {E(L("ligne 6 (date d'encaissement demandée) : date d'encaissement déjà passée (nous sommes le 2024-05-31) : les banques refusent l'encaissement"), L("2024-05-30")), E(L("ligne 6 (date d'encaissement demandée) : date d'encaissement antérieure à la création du fichier (2024-05-31)"), L("2024-05-30"))}},
        // Exactly "AAAA-MM-JJ", then every date rule.
        CasRegle{"DateEntoureeDeBlancs", PrelevementDates("2024-05-31T10:00:00", " 2024-06-05", "2021-09-01"), {"-F"}, {E(L("ligne 6 (date d'encaissement demandée) : ") + DateRefusee, L(" 2024-06-05"))}},
        CasRegle{"AnneeDeCinqChiffresEtFuseau", PrelevementDates("2024-05-31T10:00:00Z", "2024-06-05", "92024-09-01"), {"-F"}, {E(L("ligne 3 (date et heure de création) : ") + DateHeureRefusee, L("2024-05-31T10:00:00Z")), E(L("ligne 11, champ 6 (date de signature du mandat) : ") + DateRefusee, L("92024-09-01"))}},
        CasRegle{"EncaissementDansDeuxAns", PrelevementDates("2024-05-31T10:00:00", "2026-06-05", "2021-09-01"), {}, {A(L("ligne 6 (date d'encaissement demandée) : date à plus d'un an (nous sommes le 2024-05-31), que des banques refusent"), L("2026-06-05"))}, true},
        CasRegle{"CreationAVenir", PrelevementDates("2024-05-31T18:00:00", "2024-06-05", "2021-09-01"), {}, {A(L("ligne 3 (date et heure de création) : date et heure de création à venir (il est 2024-05-31T12:00:00) : l'horloge de la machine qui a fait le fichier est-elle juste ?"), L("2024-05-31T18:00:00"))}, true},
        // An old export's header reused: more than a year before today, a
        // creation that no file with a date still to come can have.
        CasRegle{"CreationDePlusDUnAn", AvecEntete(EnteteVirement(), 2, "2023-05-31T09:30:00", {LigneVirement("1.00")}), {}, {A(L("ligne 3 (date et heure de création) : date de création de plus d'un an (nous sommes le 2024-05-31) : l'en-tête d'un ancien fichier a-t-il été repris ? Y mettre la date et l'heure de ce fichier"), L("2023-05-31T09:30:00"))}, true},
        CasRegle{"CreationDUnAnPile", AvecEntete(EnteteVirement(), 2, "2023-06-01T09:30:00", {LigneVirement("1.00")}), {}, {}, true},
        CasRegle{"VirementExecuteAvantSaCreationEtPasse", AvecEntete(EnteteVirement(), 5, "2024-05-30", {LigneVirement("1.00")}), {}, {A(L("ligne 6 (date d'exécution demandée) : date d'exécution déjà passée (nous sommes le 2024-05-31) : la banque exécute au plus tôt, ou refuse"), L("2024-05-30")), A(L("ligne 6 (date d'exécution demandée) : date d'exécution antérieure à la création du fichier (2024-05-31)"), L("2024-05-30"))}, true},
        CasRegle{"MandatSigneApresLaCreation", PrelevementDates("2024-05-31T10:00:00", "2024-06-05", "2024-06-01"), {}, {E(L("ligne 11, champ 6 (date de signature du mandat) : mandat signé après la création du fichier (2024-05-31)"), L("2024-06-01"))}},
        CasRegle{"EncaissementUnSamedi", PrelevementDates("2024-05-31T10:00:00", "2024-06-01", "2021-09-01"), {}, {A(L("ligne 6 (date d'encaissement demandée) : jour où TARGET ne règle pas (samedi, dimanche, 1er janvier, Vendredi saint, lundi de Pâques, 1er mai, 25 ou "
                                                                                                                       "26 décembre) : la banque le reporte"),
                                                                                                                     L("2024-06-01")),
                                                                                                                   A(L("ligne 6 (date d'encaissement demandée) : moins d'un jour ouvré TARGET après la création du fichier (2024-05-31) : des banques reportent ou refusent "
                                                                                                                       "l'encaissement"),
                                                                                                                     L("2024-06-01"))},
                 true},
        CasRegle{"EncaissementLeJourMeme", PrelevementDates("2024-05-31T10:00:00", "2024-05-31", "2021-09-01"), {}, {A(L("ligne 6 (date d'encaissement demandée) : moins d'un jour ouvré TARGET après la création du fichier (2024-05-31) : des banques reportent ou refusent "
                                                                                                                         "l'encaissement"),
                                                                                                                       L("2024-05-31"))},
                 true},
        CasRegle{"VirementLeVendrediSaint", AvecEntete(EnteteVirement(), 5, "2025-04-18", {LigneVirement("1.00")}), {}, {A(L("ligne 6 (date d'exécution demandée) : jour où TARGET ne règle pas (samedi, dimanche, 1er janvier, Vendredi saint, lundi de Pâques, 1er mai, 25 ou "
                                                                                                                             "26 décembre) : la banque le reporte"),
                                                                                                                           L("2025-04-18"))},
                 true}),
    NomDuCas());

const QByteArray IbanSuisse = "CH9300762011623852957";

// Addresses: their parts, and both of them when a bank is in a SEPA country
// outside the European Economic Area.
INSTANTIATE_TEST_SUITE_P(
    Adresses, ReglesBancaires,
    testing::Values(
        // The payer's address: the company's for a transfer, whatever the creditor's.
        CasRegle{"CreancierSuisseSansAdresse", Virement({"E2E|1.00|UBSWCHZH80A|Creancier|" + IbanSuisse}), {}, {E(L("ligne 10 : l'IBAN CH est d'un pays SEPA hors de l'Espace économique européen, l'adresse de l'émetteur est exigée avec pays et ville "
                                                                                                                    "(-Apays|code postal|ville|adresse)"))}},
        CasRegle{"EmetteurSuisseVersLaFranceSansAdresseDuCreancier", AvecBicEmetteurSuisse(), {"-ACH|8001|Zurich|Bahnhofstrasse 1"}, {}, true},
        CasRegle{"DebiteurSuisseSansAdresse", Prelevement({"COT-1|1.00|UBSWCHZH80A|Adherent|" + IbanSuisse + "|2021-09-01|MANDAT-1"}), {}, {E(L("ligne 11, champ 10 (pays du débiteur) : l'IBAN CH est d'un pays SEPA hors de l'Espace économique européen, le pays et la ville du débiteur sont exigés"))}},
        CasRegle{"PaysHorsISO", Virement({LigneVirement("1.00") + "||UK|SW1A 1AA|London"}), {}, {E(L("ligne 10, champ 7 (pays du créancier) : code de pays qui n'est pas dans la liste ISO 3166 (GB et non UK, par exemple)"), L("UK"))}},
        CasRegle{"AdresseSansVille", Virement({LigneVirement("1.00") + "||FR|||1 RUE X"}), {"-AFR|75001||1 rue de Rivoli"}, {E(L("commutateur -A : adresse sans ville, les banques exigent la ville et le pays de toute adresse")), E(L("ligne 10, champ 9 (ville du créancier) : adresse sans ville, les banques exigent la ville et le pays de toute adresse"))}},
        CasRegle{"CreancierSuisseSansVille", Virement({"E2E|1.00|UBSWCHZH80A|Creancier|" + IbanSuisse + "||CH|8001||Bahnhofstrasse 1"}), {"-AFR|75001|Paris|1 rue de Rivoli"}, {E(L("ligne 10, champ 9 (ville du créancier) : adresse sans ville, les banques exigent la ville et le pays de toute adresse"))}},
        CasRegle{"PartiesRefuseesParLeSchema", Virement({LigneVirement("1.00") + "||Suisse|" + QByteArray(17, '1') + '|' + QByteArray(36, 'v') + '|' + QByteArray(71, 'a')}), {}, {E(L("ligne 10, champ 7 (pays du créancier) : code de pays refusé par le schéma (deux lettres majuscules, FR, CH...)"), L("Suisse")), E(L("ligne 10, champ 8 (code postal du créancier) : texte de 17 caractères, le schéma en admet 16 au plus"), N(17, '1')), E(L("ligne 10, champ 9 (ville du créancier) : ") + Schema35, N(36, 'v')), E(L("ligne 10, champ 10 (adresse du créancier) : texte de 71 caractères, le schéma en admet 70 au plus"), N(71, 'a'))}},
        CasRegle{"AdresseSansPays", Prelevement({LignePrelevement("1.00") + "||||75001|Paris"}), {"-A|75002|Paris"}, {E(L("commutateur -A : adresse sans pays, les banques exigent le pays de toute adresse")), E(L("ligne 11, champ 10 (pays du débiteur) : adresse sans pays, les banques exigent le pays de toute adresse"))}}),
    NomDuCas());

// What some banks dislike: the file is written all the same.
INSTANTIATE_TEST_SUITE_P(
    Avertissements, ReglesBancaires,
    testing::Values(
        CasRegle{"AucunPourUnFichierSain", Virement({LigneVirement("10.00")}), {}, {}, true},
        CasRegle{"BlancsAutourDUneValeur", Virement({"E2E|1.00|BNPAFRPP| Creancier |" + IbanTiers}), {}, {A(L("ligne 10, champ 4 (nom du créancier) : blancs au début ou à la fin de la valeur, que des banques retirent ou refusent"), L(" Creancier "))}, true},
        CasRegle{"BicDUnAutrePaysQueLIban", Virement({"E2E|1.00|COBADEFFXXX|Creancier|" + IbanTiers}), {}, {A(L("ligne 10, champ 3 (BIC de la banque du créancier) : BIC d'une banque du pays DE, l'IBAN est du pays FR"), L("COBADEFFXXX"))}, true},
        CasRegle{"ReferenceDeuxFoisDansLeBloc", Virement({LigneVirement("1.00", "FACT-1"), LigneVirement("2.00", "FACT-2"), LigneVirement("3.00", "FACT-1")}), {}, {A(L("lignes 10 et 12 : même référence de bout en bout deux fois dans le même bloc, que des banques refusent (DU04)"))}, true},
        CasRegle{"NotProvidedRepete", Virement({LigneVirement("1.00", "NOTPROVIDED"), LigneVirement("2.00", "NOTPROVIDED")}), {}, {}, true},
        CasRegle{"ReferenceDansDeuxBlocs", Prelevement({LignePrelevement("1.00", "C-1") + "||FRST", "C-1|2.00|BNPAFRPP|Adherent|" + IbanTiers + "|2021-09-01|MANDAT-2"}), {}, {}, true},
        CasRegle{"MandatEncaisseDeuxFois", Prelevement({LignePrelevement("1.00", "C-1"), "C-2|2.00|BNPAFRPP|Adherent|" + IbanTiers + "|2021-09-01|MANDAT-C-1"}), {}, {A(L("lignes 11 et 12 : même mandat encaissé deux fois à la même date, que des banques refusent (doublon)"))}, true},
        // A line's DATE= is its date and its block's: the keys follow it.
        CasRegle{"MandatEncaisseADeuxDates", Prelevement({LignePrelevement("1.00", "C-1"), AvecNommes("C-2|2.00|BNPAFRPP|Adherent|" + IbanTiers + "|2021-09-01|MANDAT-C-1", 13, "DATE=2024-06-06")}), {}, {}, true},
        CasRegle{"MandatEncaisseDeuxFoisALaDateDeLaLigne", Prelevement({AvecNommes(LignePrelevement("1.00", "C-1"), 13, "DATE=2024-06-06"), LignePrelevement("2.00", "C-3"), AvecNommes("C-2|2.00|BNPAFRPP|Adherent|" + IbanTiers + "|2021-09-01|MANDAT-C-1||FRST", 13, "DATE=2024-06-06")}), {}, {A(L("lignes 11 et 13 : même mandat encaissé deux fois à la même date, que des banques refusent (doublon)"))}, true},
        CasRegle{"MandatALaDateDeLaLigne6NommeeDansLaLigne", Prelevement({LignePrelevement("1.00", "C-1"), AvecNommes("C-2|2.00|BNPAFRPP|Adherent|" + IbanTiers + "|2021-09-01|MANDAT-C-1", 13, "DATE=2024-06-05")}), {}, {A(L("lignes 11 et 12 : même mandat encaissé deux fois à la même date, que des banques refusent (doublon)"))}, true},
        CasRegle{"ReferenceDansDeuxBlocsDeDates", Virement({AvecNommes(LigneVirement("1.00", "FACT-1"), 10, "DATE=2024-06-04"), LigneVirement("2.00", "FACT-1")}), {}, {}, true},
        CasRegle{"ReferenceDeuxFoisDansUnBlocDeDate", Virement({AvecNommes(LigneVirement("1.00", "FACT-1"), 10, "DATE=2024-06-04"), LigneVirement("2.00", "FACT-1"), AvecNommes(LigneVirement("3.00", "FACT-1"), 10, "DATE=2024-06-04")}), {}, {A(L("lignes 10 et 12 : même référence de bout en bout deux fois dans le même bloc, que des banques refusent (DU04)"))}, true},
        CasRegle{"ReferenceDansDeuxBlocsDeCategories", Virement({AvecNommes(LigneVirement("1.00", "FACT-1"), 10, "CATEGORIE=SALA"), LigneVirement("2.00", "FACT-1"), AvecNommes(LigneVirement("3.00", "FACT-1"), 10, "CATEGORIE=SUPP")}), {}, {}, true},
        CasRegle{"ReferenceDeuxFoisDansUnBlocDeCategorie", Virement({AvecNommes(LigneVirement("1.00", "FACT-1"), 10, "CATEGORIE=SALA"), LigneVirement("2.00", "FACT-1"), AvecNommes(LigneVirement("3.00", "FACT-1"), 10, "DATE=2024-06-03|CATEGORIE=SALA")}), {}, {A(L("lignes 10 et 12 : même référence de bout en bout deux fois dans le même bloc, que des banques refusent (DU04)"))}, true},
        // A debit's block is also its sequence type; a mandate's key its date alone.
        CasRegle{"ReferenceEtMandatADeuxDatesEtDeuxTypes", Prelevement({AvecNommes(LignePrelevement("1.00", "C-1") + "||FRST", 13, "DATE=2024-06-06"), AvecNommes(LignePrelevement("2.00", "C-1"), 13, "DATE=2024-06-06|CATEGORIE=SUPP"), AvecNommes(LignePrelevement("3.00", "C-1"), 13, "DATE=2024-06-07")}), {}, {A(L("lignes 11 et 12 : même mandat encaissé deux fois à la même date, que des banques refusent (doublon)"))}, true},
        // UTF-8 without a byte order mark, letters Windows-1252 lacks.
        CasRegle{"Utf8SansMarqueEtLettresDEuropeCentrale", Virement({"FAKTURA-\xC5\x9A"
                                                                     "1|1.00|BNPAFRPP|\xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k|"
                                                                     + IbanTiers}),
                 {"-L"},
                 {Utf8Lu, A(L("3 caractère(s) sans équivalent en Windows-1252 : les lettres ramenées à leur lettre de base (Ł en L, ř en r), les autres remplacés par « ? »"))},
                 true},
        // Saved in Windows-1252, then a line pasted from a UTF-8 file.
        CasRegle{"SourceMeleeDeWindows1252EtUtf8", Virement({"E2E|1.00|BNPAFRPP|M\xFCller|" + IbanTiers, "E2E-2|1.00|BNPAFRPP|Zo\xC3\xA9 Lef\xC3\xA8vre|" + IbanTiers}), {"-L"}, {A(L("le fichier source, lu en Windows-1252, contient 2 lettre(s) écrite(s) en UTF-8 (« Ã© » pour « é ») : il mêle deux codages ; enregistrez-le tout entier en UTF-8 ou en Windows-1252"))}, true},
        CasRegle{"Windows1252SansUtf8", Virement({"E2E|1.00|BNPAFRPP|M\xFCller \xC0 \xA9 \xC3 fin|" + IbanTiers}), {"-L"}, {}, true},
        CasRegle{"BicDOutreMerEtIbanFrancais", Virement({"E2E|1.00|BDAFGPGP|Creancier|" + IbanTiers}), {}, {}, true},
        // -F: the bank's rules told as warnings, the file written.
        CasRegle{"ForcerUnNomDe80", Virement({"E2E|1.00|BNPAFRPP|" + QByteArray(80, 'n') + '|' + IbanTiers}), {"-F"}, {A(L("ligne 10, champ 4 (nom du créancier) : 80 caractères, les banques n'en acceptent que 70"), N(80, 'n')) + Force}, true}),
    NomDuCas());

// The list stops at 100 errors and says how many more there were.
TEST(ReglesBancaires, CentErreursAuPlusPuisLeCompte)
{
    QList<QByteArray> lignes;
    for (int i = 0; i < 105; ++i)
        lignes << LigneVirement("0.00", "E2E-" + QByteArray::number(i));
    QTemporaryDir dossier;
    const QString source = dossier.filePath(QStringLiteral("source.txt"));
    Ecrit(source, Virement(lignes));
    TAffichageEnregistre affichage;
    EXPECT_FALSE(LanceTraitement({"-S" + QFile::encodeName(source), "-C" + QFile::encodeName(dossier.filePath(QStringLiteral("cible.xml")))}, affichage));
    ASSERT_EQ(affichage.SortieErreur.size(), 102);
    EXPECT_TRUE(affichage.SortieErreur[99].startsWith(QStringLiteral("Erreur : ligne 109, champ 2 (montant) : montant nul")));
    EXPECT_EQ(affichage.SortieErreur[100], QStringLiteral("Erreur : … et 5 autre(s) erreur(s)"));
    EXPECT_EQ(affichage.SortieErreur[101], PrefixeVirement + QStringLiteral("105 erreur(s) dans le fichier source : aucun fichier écrit"));
}

// A transfer cannot be a business-to-business debit.
TEST(ReglesBancaires, B2BRefusePourUnVirement)
{
    QTemporaryDir dossier;
    const QString source = dossier.filePath(QStringLiteral("source.txt"));
    Ecrit(source, Virement({LigneVirement("1.00")}));
    TAffichageEnregistre affichage;
    EXPECT_FALSE(LanceTraitement({"-B", "-S" + QFile::encodeName(source), "-C" + QFile::encodeName(dossier.filePath(QStringLiteral("cible.xml")))}, affichage));
    EXPECT_EQ(affichage.SortieErreur,
              QStringList{PrefixeVirement + QStringLiteral("-B (prélèvement interentreprises B2B) ne vaut que pour un prélèvement, et ce fichier est un virement")});
    EXPECT_EQ(Contenu(dossier.path()), QStringList{QStringLiteral("source.txt")});
}
} // namespace
