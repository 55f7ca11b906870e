// A bank's status report read back against its source (sepafil --retour):
// reports built here, checked first against the official pain.002 schemas,
// then read through the whole run to its rows, totals and exit code.

#include "Convertisseur.h"
#include "Rapprochement.h"
#include "OutilsSepafil.h"
#include "RapportsSepafil.h"
#include "SourcesSepafil.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace OutilsSepafil;
using namespace RapportsSepafil;
using namespace SourcesSepafil;

namespace
{
const QString DossierSchemas = QStringLiteral(QUILLON_SOURCE_DIR "/tests/data/xsd");

const QByteArray IbanAutre = "DE89370400440532013000";

// Four transfers, lines 10 to 13, 42.75 EUR in all.
QByteArray QuatreVirements()
{
    return Virement({"E2E-1|10.00|BNPAFRPP|Dupont|" + IbanTiers, "E2E-2|20.50|BNPAFRPP|Durand|" + IbanTiers, "E2E-3|5|COBADEFFXXX|M\xFCller|" + IbanAutre,
                     "E2E-4|7.25|BNPAFRPP|Petit|" + IbanEmetteur});
}

// Debits of three sequence types (the 9th field), lines 11 to 14.
QByteArray PrelevementsParSequence()
{
    const QByteArray fin = "|2021-09-01|MANDAT-1|Cotisation|";
    return Prelevement({"C-1|45.00|BNPAFRPP|Adherent 1|" + IbanTiers + fin + "FRST", "C-2|45.00|BNPAFRPP|Adherent 2|" + IbanTiers + fin,
                        "C-3|30.00|BNPAFRPP|Adherent 3|" + IbanAutre + fin + "RCUR", "C-4|12.00|BNPAFRPP|Adherent 4|" + IbanAutre + fin + "FRST"});
}

// Debits of three dates (DATE=, else line 6's 2024-06-05) and two types,
// lines 11 to 14: blocks LOT-2-20240605-FRST, LOT-2-20240605-RCUR,
// LOT-2-20240607-RCUR, LOT-2-20240610-FRST.
QByteArray PrelevementsParDate()
{
    const QByteArray fin = "|2021-09-01|MANDAT-1|Cotisation|";
    return Prelevement({"C-1|1.00|BNPAFRPP|Adherent 1|" + IbanTiers + fin + "FRST|||||DATE=2024-06-10", "C-2|2.00|BNPAFRPP|Adherent 2|" + IbanTiers + fin,
                        "C-3|3.00|BNPAFRPP|Adherent 3|" + IbanAutre + fin + "||||||DATE=2024-06-07", "C-4|4.00|BNPAFRPP|Adherent 4|" + IbanAutre + fin + "FRST"});
}

// The same end-to-end id, amount and IBAN in two blocks of two dates.
QByteArray VirementsParDate()
{
    return Virement({"E-1|1.00|BNPAFRPP|Dupont|" + IbanTiers + "||||||DATE=2024-06-04", "E-1|1.00|BNPAFRPP|Dupont|" + IbanTiers});
}

// The same end-to-end id on three lines, and two lines without one.
QByteArray ReferencesRepetees()
{
    return Virement({"FACT-1|10.00|BNPAFRPP|Dupont|" + IbanTiers, "FACT-1|20.50|BNPAFRPP|Dupont|" + IbanTiers, "FACT-1|10.00|BNPAFRPP|Dupont|" + IbanAutre,
                     "NOTPROVIDED|10.00|BNPAFRPP|Durand|" + IbanTiers, "NOTPROVIDED|10.00|BNPAFRPP|Durand|" + IbanTiers,
                     "FACT-2|1.00|BNPAFRPP|Petit|" + IbanTiers});
}

QString Xmllint()
{
    return QStandardPaths::findExecutable(QStringLiteral("xmllint"));
}

// A report the official schema of its version accepts, else a test failure.
void VerifieSchema(const QByteArray &xml, int version)
{
    const QString xmllint = Xmllint();
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint introuvable (paquet Debian libxml2-utils, installé par scripts/dependances.sh)";
    QTemporaryDir dossier;
    const QString fichier = dossier.filePath(QStringLiteral("rapport.xml"));
    Ecrit(fichier, xml);
    std::string erreurs;
    const QString schema = DossierSchemas + QLatin1Char('/') + Schema(version);
    EXPECT_EQ(Execute({xmllint.toStdString(), "--noout", "--schema", schema.toStdString(), fichier.toStdString()}, {"LC_ALL=C"}, erreurs), 0) << erreurs;
}

struct TResultat {
    int Code = -1;
    QString Sortie;
    QStringList SortieErreur;
};

class Retour : public testing::Test
{
protected:
    QTemporaryDir Dossier;
    QString Source = Dossier.filePath(QStringLiteral("source.txt"));
    QString Rapport = Dossier.filePath(QStringLiteral("rapport.xml"));

    TResultat Lance(const QByteArray &source, const QByteArray &rapport, QByteArrayList autres = {})
    {
        Ecrit(Source, source);
        Ecrit(Rapport, rapport);
        TAffichageEnregistre affichage;
        TResultat r;
        const bool reussi = LanceTraitement(QByteArrayList{"--retour", QFile::encodeName(Rapport), "-S" + QFile::encodeName(Source)} + autres, affichage, &r.Code);
        EXPECT_EQ(reussi, r.Code == 0);
        r.Sortie = affichage.Sortie;
        r.SortieErreur = affichage.SortieErreur;
        return r;
    }
};

// One report against its source, in CSV: each row as "line;status;codes",
// then the totals as standard error gives them.
struct CasRapport {
    const char *Nom;
    QByteArray Source;
    TRapportBanque Rapport;
    int Code;
    std::vector<const char *> Rangees;
    std::vector<const char *> Totaux;
    int Version = 0; // the one version whose schema holds the report's codes; 0 for both
};

QStringList Textes(const std::vector<const char *> &textes)
{
    QStringList l;
    for (const char *t : textes)
        l << QString::fromUtf8(t);
    return l;
}

void PrintTo(const CasRapport &Cas, std::ostream *Sortie)
{
    *Sortie << Cas.Nom;
}

class RapportLu : public Retour, public testing::WithParamInterface<CasRapport>
{
};

TEST_P(RapportLu, RangeesTotauxEtCodeDeSortie)
{
    for (int version : {2009, 2019}) {
        if (GetParam().Version != 0 && GetParam().Version != version)
            continue;
        SCOPED_TRACE(version);
        TRapportBanque rapport = GetParam().Rapport;
        rapport.Version = version;
        const QByteArray xml = Xml(rapport);
        VerifieSchema(xml, version);
        const TResultat r = Lance(GetParam().Source, xml, {"--csv"});
        EXPECT_EQ(r.Code, GetParam().Code) << r.SortieErreur.join(QLatin1Char('\n')).toStdString();

        QStringList lignes = r.Sortie.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lignes.isEmpty());
        EXPECT_EQ(lignes.takeFirst(), QStringLiteral("ligne;reference;nom;montant;iban;statut;code;motif;information"));
        QStringList rangees;
        for (const QString &l : lignes) {
            const QStringList champs = l.split(QLatin1Char(';'));
            rangees << QStringList{champs.value(0), champs.value(5), champs.value(6)}.join(QLatin1Char(';'));
        }
        EXPECT_EQ(rangees, Textes(GetParam().Rangees));
        const qsizetype debut = r.SortieErreur.indexOf(QStringLiteral("Totaux :"));
        EXPECT_EQ(r.SortieErreur.mid(debut + 1), Textes(GetParam().Totaux)) << r.SortieErreur.join(QLatin1Char('\n')).toStdString();
    }
}

TTransaction Rejet(const TTexte &reference, QList<TRaison> raisons, const TTexte &montant = TTexte(), const QByteArray &iban = QByteArray())
{
    return TTransaction{reference, "RJCT", std::move(raisons), montant, iban};
}

const char *const Source4 = "  fichier source : 4 transaction(s), 42.75 EUR";

INSTANTIATE_TEST_SUITE_P(
    Sepafil, RapportLu,
    testing::Values(
        CasRapport{"ToutAccepte",
                   QuatreVirements(),
                   {2009, true, "VIR-1", "4", "42.75", "ACCP", {}, {{"LOT-1", "ACCP", {}, {}}}},
                   0,
                   {},
                   {"  acceptées : 4 transaction(s), 42.75 EUR", "  rejetées : 0 transaction(s), 0.00 EUR", Source4}},
        CasRapport{"FichierRejete",
                   QuatreVirements(),
                   {2009, true, "VIR-1", "4", "42.75", "RJCT", {{"FF01", {"Fichier illisible"}}}, {}},
                   1,
                   {"10;rejetée avec le fichier;FF01", "11;rejetée avec le fichier;FF01", "12;rejetée avec le fichier;FF01",
                    "13;rejetée avec le fichier;FF01"},
                   {"  acceptées : 0 transaction(s), 0.00 EUR", "  rejetées : 4 transaction(s), 42.75 EUR", Source4}},
        CasRapport{"TransactionsRejeteesAvecEtSansTexte",
                   QuatreVirements(),
                   {2009,
                    true,
                    "VIR-1",
                    "",
                    "",
                    "PART",
                    {},
                    {{"LOT-1",
                      "PART",
                      {},
                      {Rejet("E2E-2", {{"AC04", {"Compte clos; le 2 mai"}}, {"AM04", {}}}), Rejet("E2E-4", {{"BE01", {}}}),
                       TTransaction{"E2E-1", "ACCP", {}, {}, {}}}}}},
                   1,
                   {"11;rejetée;AC04 AM04", "13;rejetée;BE01"},
                   {"  acceptées : 2 transaction(s), 15.00 EUR", "  rejetées : 2 transaction(s), 27.75 EUR", Source4}},
        CasRapport{"TransactionEnAttente",
                   QuatreVirements(),
                   {2009, true, "VIR-1", "", "", "ACTC", {}, {{"LOT-1", "", {}, {TTransaction{"E2E-3", "PDNG", {{"NARR", {"Contrôle en cours"}}}, {}, {}}}}}},
                   0,
                   {"12;en attente;NARR"},
                   {"  acceptées : 3 transaction(s), 37.75 EUR", "  rejetées : 0 transaction(s), 0.00 EUR", "  en attente : 1 transaction(s), 5.00 EUR",
                    Source4}},
        CasRapport{"FichierEnAttente",
                   QuatreVirements(),
                   {2009, true, "VIR-1", "", "", "PDNG", {}, {}},
                   0,
                   {"10;en attente avec le fichier;", "11;en attente avec le fichier;", "12;en attente avec le fichier;", "13;en attente avec le fichier;"},
                   {"  acceptées : 0 transaction(s), 0.00 EUR", "  rejetées : 0 transaction(s), 0.00 EUR", "  en attente : 4 transaction(s), 42.75 EUR",
                    Source4}},
        // One payment block per sequence type, named after line 5.
        CasRapport{"UnLotRejete",
                   PrelevementsParSequence(),
                   {2009,
                    false,
                    "PRE-1",
                    "4",
                    "132.00",
                    "PART",
                    {},
                    {{"LOT-2-FRST", "RJCT", {{"MD02", {}}}, {}}, {"LOT-2-RCUR", "ACCP", {}, {}}}},
                   1,
                   {"11;rejetée avec le lot LOT-2-FRST;MD02", "14;rejetée avec le lot LOT-2-FRST;MD02"},
                   {"  acceptées : 2 transaction(s), 75.00 EUR", "  rejetées : 2 transaction(s), 57.00 EUR",
                    "  fichier source : 4 transaction(s), 132.00 EUR"}},
        // Today's layout: the one block of the file, named by line 5.
        CasRapport{"LeLotDuFichierRejete",
                   PrelevementsParSequence(),
                   {2009, false, "PRE-1", "", "", "RJCT", {}, {{"LOT-2", "RJCT", {{"AM10", {}}}, {}}}},
                   1,
                   {"11;rejetée avec le lot LOT-2;AM10", "12;rejetée avec le lot LOT-2;AM10", "13;rejetée avec le lot LOT-2;AM10",
                    "14;rejetée avec le lot LOT-2;AM10"},
                   {"  acceptées : 0 transaction(s), 0.00 EUR", "  rejetées : 4 transaction(s), 132.00 EUR",
                    "  fichier source : 4 transaction(s), 132.00 EUR"}},
        // One payment block per date and type: line 5, the date, the type.
        CasRapport{"UnLotDeDateRejete",
                   PrelevementsParDate(),
                   {2009, false, "PRE-1", "4", "10.00", "PART", {}, {{"LOT-2-20240610-FRST", "RJCT", {{"MD02", {}}}, {}}, {"LOT-2-20240605-RCUR", "ACCP", {}, {}}}},
                   1,
                   {"11;rejetée avec le lot LOT-2-20240610-FRST;MD02"},
                   {"  acceptées : 3 transaction(s), 9.00 EUR", "  rejetées : 1 transaction(s), 1.00 EUR", "  fichier source : 4 transaction(s), 10.00 EUR"}},
        // ...but a partial file that names only an accepted block says nothing of the others.
        CasRapport{"FichierPartielAvecUnLotAccepte",
                   PrelevementsParDate(),
                   {2009, false, "PRE-1", "4", "10.00", "PART", {}, {{"LOT-2-20240605-RCUR", "ACCP", {}, {}}}},
                   1,
                   {},
                   {"  acceptées : 1 transaction(s), 2.00 EUR", "  rejetées : 0 transaction(s), 0.00 EUR",
                    "  indéterminées (acceptation partielle que le rapport ne détaille pas) : 3 transaction(s), 8.00 EUR", "  fichier source : 4 transaction(s), 10.00 EUR"}},
        // The block tells the two lines of the same transaction apart.
        CasRapport{"ReferenceRepeteeDepartageeParLaDate",
                   VirementsParDate(),
                   {2009, true, "VIR-1", "", "", "PART", {}, {{"LOT-1-20240604", "PART", {}, {Rejet("E-1", {{"AC04", {}}}, "1.00", IbanTiers)}}}},
                   1,
                   {"10;rejetée;AC04"},
                   {"  acceptées : 1 transaction(s), 1.00 EUR", "  rejetées : 1 transaction(s), 1.00 EUR", "  fichier source : 2 transaction(s), 2.00 EUR"}},
        // Blocks per category purpose, "-SANS" for the lines without.
        CasRapport{"UnLotDeCategorieRejete",
                   Virement({"E-1|1.00|BNPAFRPP|Dupont|" + IbanTiers + "||||||CATEGORIE=SALA", "E-2|2.00|BNPAFRPP|Dupont|" + IbanTiers,
                             "E-3|3.00|BNPAFRPP|Dupont|" + IbanTiers + "||||||CATEGORIE=SALA"}),
                   {2009, true, "VIR-1", "3", "6.00", "PART", {}, {{"LOT-1-SALA", "RJCT", {{"AC04", {}}}, {}}, {"LOT-1-SANS", "ACCP", {}, {}}}},
                   1,
                   {"10;rejetée avec le lot LOT-1-SALA;AC04", "12;rejetée avec le lot LOT-1-SALA;AC04"},
                   {"  acceptées : 1 transaction(s), 2.00 EUR", "  rejetées : 2 transaction(s), 4.00 EUR", "  fichier source : 3 transaction(s), 6.00 EUR"}},
        CasRapport{"ReferenceRepeteeDepartageeParMontantEtIban",
                   ReferencesRepetees(),
                   {2009,
                    true,
                    "VIR-1",
                    "",
                    "",
                    "PART",
                    {},
                    {{"LOT-1",
                      "",
                      {},
                      {Rejet("FACT-1", {{"AC06", {}}}, "10.0", IbanAutre), Rejet("NOTPROVIDED", {{"AM04", {}}}, "1.00", IbanTiers),
                       Rejet("FACT-2", {{"AC01", {}}}, "99.00", IbanAutre)}}}},
                   1,
                   // FACT-2 is alone in the source: its id is enough, whatever the amount says.
                   {"12;rejetée;AC06", "15;rejetée;AC01",
                    // Two NOTPROVIDED lines, neither of 1.00: told, not guessed.
                    "?;rejetée, ligne ambiguë : lignes 13, 14 possibles, aucune avec le montant et l'IBAN du rapport;AM04"},
                   {"  acceptées : 2 transaction(s), 30.50 EUR", "  rejetées : 2 transaction(s), 11.00 EUR",
                    "  indéterminées (correspondance ambiguë) : 2 transaction(s), 20.00 EUR", "  fichier source : 6 transaction(s), 61.50 EUR"}},
        // A partial acceptance that names no transaction: which were paid is unknown.
        CasRapport{"LotPartielSansDetail",
                   QuatreVirements(),
                   {2009, true, "VIR-1", "4", "42.75", "PART", {}, {{"LOT-1", "PART", {}, {}}}},
                   1,
                   {},
                   {"  acceptées : 0 transaction(s), 0.00 EUR", "  rejetées : 0 transaction(s), 0.00 EUR",
                    "  indéterminées (acceptation partielle que le rapport ne détaille pas) : 4 transaction(s), 42.75 EUR", Source4}},
        CasRapport{"FichierPartielSansDetail",
                   QuatreVirements(),
                   {2009, true, "VIR-1", "4", "42.75", "PART", {}, {}},
                   1,
                   {},
                   {"  acceptées : 0 transaction(s), 0.00 EUR", "  rejetées : 0 transaction(s), 0.00 EUR",
                    "  indéterminées (acceptation partielle que le rapport ne détaille pas) : 4 transaction(s), 42.75 EUR", Source4}},
        // Not executed, though not "RJCT": cancelled, blocked (2019 codes).
        CasRapport{"TransactionsAnnuleeEtBloquee",
                   QuatreVirements(),
                   {2019, true, "VIR-1", "", "", "PART", {}, {{"LOT-1", "PART", {}, {TTransaction{"E2E-2", "CANC", {{"CUST", {}}}, {}, {}}, TTransaction{"E2E-4", "BLCK", {}, {}, {}}}}}},
                   1,
                   {"11;annulée (CANC);CUST", "13;bloquée (BLCK);"},
                   {"  acceptées : 2 transaction(s), 15.00 EUR", "  rejetées : 2 transaction(s), 27.75 EUR", Source4},
                   2019},
        CasRapport{"FichierAnnule",
                   QuatreVirements(),
                   {2019, true, "VIR-1", "", "", "CANC", {}, {}},
                   1,
                   {"10;annulée (CANC) avec le fichier;", "11;annulée (CANC) avec le fichier;", "12;annulée (CANC) avec le fichier;",
                    "13;annulée (CANC) avec le fichier;"},
                   {"  acceptées : 0 transaction(s), 0.00 EUR", "  rejetées : 4 transaction(s), 42.75 EUR", Source4},
                   2019},
        // A block named twice with two statuses: the worse, in either order,
        // over the transactions it accepts.
        CasRapport{"LotAcceptepuisRejete",
                   QuatreVirements(),
                   {2009, true, "VIR-1", "", "", "", {}, {{"LOT-1", "ACCP", {}, {TTransaction{"E2E-1", "ACCP", {}, {}, {}}}}, {"LOT-1", "RJCT", {{"AM05", {}}}, {}}}},
                   1,
                   {"10;rejetée avec le lot LOT-1;AM05", "11;rejetée avec le lot LOT-1;AM05", "12;rejetée avec le lot LOT-1;AM05",
                    "13;rejetée avec le lot LOT-1;AM05"},
                   {"  acceptées : 0 transaction(s), 0.00 EUR", "  rejetées : 4 transaction(s), 42.75 EUR", Source4}},
        CasRapport{"LotRejetepuisAccepte",
                   QuatreVirements(),
                   {2009, true, "VIR-1", "", "", "", {}, {{"LOT-1", "RJCT", {{"AM05", {}}}, {}}, {"LOT-1", "ACCP", {}, {TTransaction{"E2E-1", "ACCP", {}, {}, {}}}}}},
                   1,
                   {"10;rejetée avec le lot LOT-1;AM05", "11;rejetée avec le lot LOT-1;AM05", "12;rejetée avec le lot LOT-1;AM05",
                    "13;rejetée avec le lot LOT-1;AM05"},
                   {"  acceptées : 0 transaction(s), 0.00 EUR", "  rejetées : 4 transaction(s), 42.75 EUR", Source4}},
        // A transaction named twice: the worse status, in either order.
        CasRapport{"TransactionEnAttentePuisRejetee",
                   QuatreVirements(),
                   {2009, true, "VIR-1", "", "", "PART", {}, {{"LOT-1", "PART", {}, {TTransaction{"E2E-2", "PDNG", {}, {}, {}}, Rejet("E2E-2", {{"AC04", {}}})}}}},
                   1,
                   {"11;rejetée;AC04"},
                   {"  acceptées : 3 transaction(s), 22.25 EUR", "  rejetées : 1 transaction(s), 20.50 EUR", Source4}},
        CasRapport{"TransactionRejeteePuisEnAttente",
                   QuatreVirements(),
                   {2009, true, "VIR-1", "", "", "PART", {}, {{"LOT-1", "PART", {}, {Rejet("E2E-2", {{"AC04", {}}}), TTransaction{"E2E-2", "PDNG", {}, {}, {}}}}}},
                   1,
                   {"11;rejetée;AC04"},
                   {"  acceptées : 3 transaction(s), 22.25 EUR", "  rejetées : 1 transaction(s), 20.50 EUR", Source4}},
        // A reason with no status is a rejection's; neither, under a
        // partial acceptance, tells nothing: exit code 1 all the same.
        CasRapport{"MotifSansStatut",
                   QuatreVirements(),
                   {2009, true, "VIR-1", "", "", "PART", {}, {{"LOT-1", "PART", {}, {TTransaction{"E2E-2", "", {{"AC04", {}}}, {}, {}}}}}},
                   1,
                   {"11;rejetée (motif sans statut);AC04"},
                   {"  acceptées : 3 transaction(s), 22.25 EUR", "  rejetées : 1 transaction(s), 20.50 EUR", Source4}},
        CasRapport{"TransactionSansStatutNiMotif",
                   QuatreVirements(),
                   {2009, true, "VIR-1", "", "", "PART", {}, {{"LOT-1", "PART", {}, {TTransaction{"E2E-2", "", {}, {}, {}}}}}},
                   1,
                   {},
                   {"  acceptées : 3 transaction(s), 22.25 EUR", "  rejetées : 0 transaction(s), 0.00 EUR", "  sans statut dans le rapport : 1 transaction(s), 20.50 EUR",
                    Source4}},
        // A StsRsnInf that gives no reason (only the bank's name) is none:
        // the transaction takes its block's status, else the file's.
        CasRapport{"RaisonVideSansStatut",
                   QuatreVirements(),
                   {2009, true, "VIR-1", "", "", "ACCP", {}, {{"LOT-1", "ACCP", {}, {TTransaction{"E2E-2", "", {{"", {}}}, {}, {}}}}}},
                   0,
                   {},
                   {"  acceptées : 4 transaction(s), 42.75 EUR", "  rejetées : 0 transaction(s), 0.00 EUR", Source4}},
        CasRapport{"RaisonVideSousUnFichierEnAttente",
                   QuatreVirements(),
                   {2009, true, "VIR-1", "", "", "PDNG", {{"", {}}}, {{"LOT-1", "", {}, {TTransaction{"E2E-2", "", {{"", {}}}, {}, {}}}}}},
                   0,
                   {"10;en attente avec le fichier;", "11;en attente avec le fichier;", "12;en attente avec le fichier;", "13;en attente avec le fichier;"},
                   {"  acceptées : 0 transaction(s), 0.00 EUR", "  rejetées : 0 transaction(s), 0.00 EUR", "  en attente : 4 transaction(s), 42.75 EUR",
                    Source4}},
        // PATC (authorisations still missing) is pending at every level.
        CasRapport{"AutorisationsManquantes",
                   QuatreVirements(),
                   {2019, true, "VIR-1", "", "", "PATC", {}, {{"LOT-1", "PATC", {}, {TTransaction{"E2E-2", "PATC", {}, {}, {}}}}}},
                   0,
                   {"10;en attente avec le lot LOT-1;", "11;en attente;", "12;en attente avec le lot LOT-1;", "13;en attente avec le lot LOT-1;"},
                   {"  acceptées : 0 transaction(s), 0.00 EUR", "  rejetées : 0 transaction(s), 0.00 EUR", "  en attente : 4 transaction(s), 42.75 EUR",
                    Source4},
                   2019},
        // A file rejected over a block or a transaction accepted: the worse
        // status, as for a status given twice.
        CasRapport{"FichierRejeteLotAccepte",
                   QuatreVirements(),
                   {2009, true, "VIR-1", "", "", "RJCT", {{"FF01", {}}}, {{"LOT-1", "ACCP", {}, {TTransaction{"E2E-1", "ACCP", {}, {}, {}}}}}},
                   1,
                   {"10;rejetée avec le lot LOT-1;FF01", "11;rejetée avec le lot LOT-1;FF01", "12;rejetée avec le lot LOT-1;FF01",
                    "13;rejetée avec le lot LOT-1;FF01"},
                   {"  acceptées : 0 transaction(s), 0.00 EUR", "  rejetées : 4 transaction(s), 42.75 EUR", Source4}},
        CasRapport{"FichierAnnuleTransactionAcceptee",
                   QuatreVirements(),
                   {2019, true, "VIR-1", "", "", "CANC", {}, {{"LOT-1", "", {}, {TTransaction{"E2E-1", "ACCP", {}, {}, {}}}}}},
                   1,
                   {"10;annulée (CANC) avec le fichier;", "11;annulée (CANC) avec le fichier;", "12;annulée (CANC) avec le fichier;",
                    "13;annulée (CANC) avec le fichier;"},
                   {"  acceptées : 0 transaction(s), 0.00 EUR", "  rejetées : 4 transaction(s), 42.75 EUR", Source4},
                   2019},
        CasRapport{"RapportSansAucunStatut",
                   QuatreVirements(),
                   {2009, true, "VIR-1", "", "", "", {}, {}},
                   1,
                   {},
                   {"  acceptées : 0 transaction(s), 0.00 EUR", "  rejetées : 0 transaction(s), 0.00 EUR", "  sans statut dans le rapport : 4 transaction(s), 42.75 EUR",
                    Source4}},
        CasRapport{"ReferenceRepeteeAmbigue",
                   ReferencesRepetees(),
                   {2009, true, "VIR-1", "", "", "PART", {}, {{"LOT-1", "", {}, {Rejet("FACT-1", {{"AC04", {}}})}}}},
                   1,
                   {"?;rejetée, ligne ambiguë : lignes 10, 11, 12 possibles;AC04"},
                   {"  acceptées : 3 transaction(s), 21.00 EUR", "  rejetées : 0 transaction(s), 0.00 EUR",
                    "  indéterminées (correspondance ambiguë) : 3 transaction(s), 40.50 EUR", "  fichier source : 6 transaction(s), 61.50 EUR"}}),
    NomDuCas());

// The table for a reader: the message answered, the statuses, one row per
// rejected transaction with its name, amount, IBAN, reasons and the bank's text.
TEST_F(Retour, TableauLisible)
{
    TRapportBanque rapport{2019,
                           true,
                           "VIR-1",
                           "",
                           "",
                           "PART",
                           {},
                           {{"LOT-1", "PART", {}, {Rejet("E2E-3", {{"AC04", {"Compte clos le 2 mai"}}, {"ZZ99", {}}}), Rejet("E2E-1", {{"MS02", {}}})}}}};
    const TResultat r = Lance(QuatreVirements(), Xml(rapport));
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.SortieErreur, QStringList());
    EXPECT_EQ(r.Sortie.split(QLatin1Char('\n')).mid(0, 6),
              (QStringList{QStringLiteral("Rapport de la banque RAPPORT-1 du 2024-06-01T08:00:00 (pain.002.001.10)"),
                           QStringLiteral("Répond au message VIR-1 (pain.001.001.09), fichier source ") + Source + QStringLiteral(" (virements)"),
                           QStringLiteral("Fichier : partiellement accepté (PART)"), QStringLiteral("Lot LOT-1 : partiellement accepté (PART)"), QString(),
                           QStringLiteral("Transactions rejetées ou en attente :")}));
    EXPECT_TRUE(r.Sortie.contains(QStringLiteral("\n10 | E2E-1 | Dupont | 10.00 | FR1420041010050500013M02606 | rejetée | MS02 refusé par le client (motif non précisé) | \n")))
        << r.Sortie.toStdString();
    EXPECT_TRUE(r.Sortie.contains(QStringLiteral("\n12 | E2E-3 | Müller | 5 | DE89370400440532013000 | rejetée | AC04 compte clôturé ; ZZ99 | Compte clos le 2 mai\n")))
        << r.Sortie.toStdString();
}

// A switch this mode does not know, or a stray name ("--rejet F" for
// "--rejets F"): nothing done, exit code 2; the conversion's own switches,
// left on the command line, stay ignored.
TEST_F(Retour, CommutateurInconnu)
{
    TRapportBanque rapport{2009, true, "VIR-1", "", "", "ACCP", {}, {}};
    const QByteArray xml = Xml(rapport);
    struct {
        QByteArrayList Autres;
        int Code;
        const char *Cite = nullptr; // the first quoted, in UTF-8, when not as typed
    } const cas[] = {
        {{"--rejet", "a-renvoyer.txt"}, 2},
        // Accented: as typed from a UTF-8 terminal, or read as Windows-1252.
        {{"--r\xC3\xA9jets"}, 2},
        {{"--r\xE9jets"}, 2, "--réjets"},
        {{"--CSV"}, 2},
        {{"--csvx"}, 2},
        {{"-X"}, 2},
        {{"rapport2.xml"}, 2},
        {{"-LX"}, 2},
        {{"-V2009", "-L", "-F", "-B", "-AFR|75001|Paris", "--instantane", "--slev", "--lot=oui"}, 0},
    };
    for (const auto &c : cas) {
        const TResultat r = Lance(QuatreVirements(), xml, c.Autres);
        EXPECT_EQ(r.Code, c.Code) << c.Autres.join(' ').toStdString();
        if (c.Code == 2) {
            EXPECT_EQ(r.Sortie, QString()) << c.Autres.join(' ').toStdString();
            EXPECT_TRUE(r.SortieErreur.value(0).startsWith(QStringLiteral("Commutateur inconnu : « ") + QString::fromUtf8(c.Cite ? QByteArray(c.Cite) : c.Autres.value(0)) + QStringLiteral(" » ; rien n'est fait")))
                << r.SortieErreur.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// The bank's texts stay on their row, and a spreadsheet does not run them.
TEST_F(Retour, TexteDeLaBanqueSurSaRangee)
{
    TRapportBanque rapport{2009, true, "VIR-1", "", "", "PART", {}, {{"LOT-1", "PART", {}, {Rejet("E2E-2", {{"NARR", {"=HYPERLINK(\"x\")\nligne 2\tfin"}}})}}}};
    const QByteArray xml = Xml(rapport);
    VerifieSchema(xml, 2009);
    const TResultat csv = Lance(QuatreVirements(), xml, {"--csv"});
    EXPECT_TRUE(csv.Sortie.endsWith(QStringLiteral(";\"'=HYPERLINK(\"\"x\"\") ligne 2 fin\"\n"))) << csv.Sortie.toStdString();
    const TResultat table = Lance(QuatreVirements(), xml);
    EXPECT_TRUE(table.Sortie.contains(QStringLiteral(" | =HYPERLINK(\"x\") ligne 2 fin\n"))) << table.Sortie.toStdString();
}

// A file converted with -L: the bank answers with the ids as they were
// written, in the SEPA Latin set.
TEST_F(Retour, IdentifiantsTranslitteres)
{
    QList<QByteArray> entete = EnteteVirement();
    entete[1] = "VIR_\xC9T\xC9";
    entete[4] = "LOT_1";
    const QByteArray source = Fichier(entete + QList<QByteArray>{"FACT_1|10.00|BNPAFRPP|Dupont|" + IbanTiers, "FACT-1|20.00|BNPAFRPP|Dupont|" + IbanTiers});
    TRapportBanque rapport{2009, true, "VIR-ETE", "2", "30.00", "PART", {}, {{"LOT-1", "PART", {}, {Rejet("FACT-1", {{"AC04", {}}}, "20.00", IbanTiers)}}}};
    const TResultat r = Lance(source, Xml(rapport), {"--csv"});
    EXPECT_EQ(r.Code, 1) << r.SortieErreur.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.Sortie.contains(QStringLiteral("\n11;FACT-1;Dupont;20.00;"))) << r.Sortie.toStdString();
    EXPECT_TRUE(r.SortieErreur.contains(QStringLiteral("Lot LOT-1 : partiellement accepté (PART)"))) << r.SortieErreur.join(QLatin1Char('\n')).toStdString();
}

// Reports that cannot be read, or that answer something else: exit code 2,
// the reason on standard error, nothing on standard output.
struct CasIncompatible {
    const char *Nom;
    QByteArray Rapport;
    const char *Motif; // a part of the one line on standard error
};

void PrintTo(const CasIncompatible &Cas, std::ostream *Sortie)
{
    *Sortie << Cas.Nom;
}

class RapportRefuse : public Retour, public testing::WithParamInterface<CasIncompatible>
{
};

TEST_P(RapportRefuse, CodeDeSortie2)
{
    const TResultat r = Lance(QuatreVirements(), GetParam().Rapport);
    EXPECT_EQ(r.Code, 2);
    EXPECT_EQ(r.Sortie, QString());
    ASSERT_EQ(r.SortieErreur.size(), 1) << r.SortieErreur.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.SortieErreur.front().contains(QString::fromUtf8(GetParam().Motif))) << r.SortieErreur.front().toStdString();
}

QByteArray Simple(const QString &message, const QString &nombre = QString(), const QString &somme = QString(), const QString &reference = QStringLiteral("E2E-1"))
{
    return Xml(TRapportBanque{2009, true, message, nombre, somme, "PART", {}, {{"LOT-1", "", {}, {Rejet(reference, {{"AC01", {}}})}}}});
}

QByteArray AvecDtd(const QByteArray &dtd)
{
    QByteArray xml = Simple(QStringLiteral("VIR-1"));
    return xml.replace("<Document", dtd + "\n<Document");
}

QByteArray Rires()
{
    QByteArray dtd = "<!DOCTYPE Document [\n<!ENTITY r0 \"ha\">\n";
    for (int i = 1; i < 10; ++i)
        dtd += QStringLiteral("<!ENTITY r%1 \"&r%2;&r%2;&r%2;&r%2;&r%2;&r%2;&r%2;&r%2;&r%2;&r%2;\">\n").arg(i).arg(i - 1).toLatin1();
    QByteArray xml = AvecDtd(dtd + "]>");
    return xml.replace("<MsgId>RAPPORT-1</MsgId>", "<MsgId>&r9;</MsgId>");
}

// The same in UTF-16, where the bytes of "<!DOCTYPE" are apart.
QByteArray EnUtf16(QByteArray xml)
{
    const QString texte = QString::fromUtf8(xml.replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\""));
    return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(texte.utf16()), texte.size() * 2);
}

// Comments between elements, which libxml2 keeps until their parent ends.
QByteArray Commentaires()
{
    QByteArray xml = Simple(QStringLiteral("VIR-1"));
    return xml.replace("<CreDtTm>", ("<!-- " + QByteArray(100, 'c') + " -->").repeated(1000) + "<CreDtTm>");
}

QByteArray TexteGeant()
{
    QByteArray xml = Simple(QStringLiteral("VIR-1"));
    return xml.replace("<MsgId>RAPPORT-1</MsgId>", "<MsgId>" + QByteArray(70000, 'x') + "</MsgId>");
}

QByteArray Imbrication()
{
    QByteArray xml = Simple(QStringLiteral("VIR-1"));
    return xml.replace("<CreDtTm>", QByteArray("<a>").repeated(100) + QByteArray("</a>").repeated(100) + "<CreDtTm>");
}

INSTANTIATE_TEST_SUITE_P(
    Sepafil, RapportRefuse,
    testing::Values(CasIncompatible{"AutreMessage", Simple(QStringLiteral("VIR-2")), "le rapport répond au message « VIR-2 », et la ligne 2 du fichier source est « VIR-1 »"},
                    CasIncompatible{"AutreGenre", Xml(TRapportBanque{2009, false, "VIR-1", "", "", "ACCP", {}, {}}), "le rapport répond à un message de prélèvements"},
                    CasIncompatible{"ReferenceInconnue", Simple(QStringLiteral("VIR-1"), {}, {}, QStringLiteral("E2E-9")),
                                    "1 transaction(s) du rapport introuvable(s) dans le fichier source : E2E-9"},
                    CasIncompatible{"AutreNombreDeTransactions", Simple(QStringLiteral("VIR-1"), QStringLiteral("5")),
                                    "le rapport compte 5 transaction(s), le fichier source 4"},
                    CasIncompatible{"AutreSomme", Simple(QStringLiteral("VIR-1"), QStringLiteral("4"), QStringLiteral("42.70")),
                                    "le rapport totalise 42.70, le fichier source 42.75"},
                    CasIncompatible{"DtdEtEntitesEnCascade", Rires(), "déclaration de type de document (DTD), refusée"},
                    CasIncompatible{"DtdEnUtf16", EnUtf16(Rires()), "déclaration de type de document (DTD), refusée"},
                    CasIncompatible{"EntiteExterne", AvecDtd("<!DOCTYPE Document [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"), "(DTD), refusée"},
                    CasIncompatible{"EntiteNonDeclaree", Simple(QStringLiteral("VIR-1")).replace("RAPPORT-1", "&x;"), "XML mal formé"},
                    CasIncompatible{"TexteTropLong", TexteGeant(), "dépasse 65536 octets"},
                    CasIncompatible{"CommentairesSansFin", Commentaires(), "plus de 65536 octets de commentaires ou d'instructions de traitement"},
                    // "+ADwAIQ-DOCTYPE" is "<!DOCTYPE" in UTF-7.
                    CasIncompatible{"EncodageQuiCacheLaDtd", Simple(QStringLiteral("VIR-1")).replace("encoding=\"UTF-8\"", "encoding=\"UTF-7\""),
                                    "le rapport déclare l'encodage « UTF-7 », refusé"},
                    CasIncompatible{"TropImbrique", Imbrication(), "plus de 64 éléments imbriqués"},
                    CasIncompatible{"Tronque", Simple(QStringLiteral("VIR-1")).left(400), "le fichier s'arrête avant la fin du document XML"},
                    // A status not in the list cannot be told paid or not.
                    CasIncompatible{"StatutInconnu", Xml(TRapportBanque{2019, true, "VIR-1", "", "", "PART", {}, {{"LOT-1", "PART", {}, {TTransaction{"E2E-2", "XXXX", {}, {}, {}}}}}}),
                                    "ligne 23 : le statut « XXXX » de la transaction « E2E-2 » du lot « LOT-1 » (TxSts) n'est pas un code de statut ISO 20022 connu"},
                    CasIncompatible{"StatutEnMinuscules", Xml(TRapportBanque{2019, true, "VIR-1", "", "", "rjct", {}, {}}),
                                    "le statut « rjct » du fichier (GrpSts) n'est pas un code de statut ISO 20022 connu (ACCP, ACTC, ACSC, PART, PDNG, RCVD, RJCT, CANC, "
                                    "BLCK...) (un code s'écrit en capitales, sans blanc : RJCT) : on ne peut pas dire si ces paiements sont exécutés ; demandez à la "
                                    "banque un rapport conforme"},
                    CasIncompatible{"StatutEntreBlancs", Xml(TRapportBanque{2009, true, "VIR-1", "", "", "PART", {}, {{"LOT-1", " RJCT ", {}, {}}}}),
                                    "le statut «  RJCT  » du lot « LOT-1 » (PmtInfSts)"},
                    CasIncompatible{"PartielPourUneTransaction",
                                    Xml(TRapportBanque{2009, true, "VIR-1", "", "", "PART", {}, {{"LOT-1", "PART", {}, {TTransaction{"E2E-2", "PART", {}, {}, {}}}}}}),
                                    "le statut « PART » de la transaction « E2E-2 » du lot « LOT-1 » (TxSts) est celui d'un lot ou d'un fichier"},
                    CasIncompatible{"StatutVide", Xml(TRapportBanque{2009, true, "VIR-1", "", "", "PART", {}, {}}).replace("<GrpSts>PART</GrpSts>", "<GrpSts/>"),
                                    "le statut vide du fichier (GrpSts)"},
                    CasIncompatible{"PasUnRapport", QByteArray("<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\"/>"),
                                    "ce n'est pas un rapport d'état de paiement"}),
    NomDuCas());

// Any number of lines the report cannot tell apart (same id, amount and
// IBAN): each "indéterminée", none counted accepted.
TEST_F(Retour, LignesIdentiquesJamaisAcceptees)
{
    for (int n : {11, 2000}) {
        SCOPED_TRACE(n);
        QList<QByteArray> lignes;
        QList<TTransaction> rejets;
        for (int i = 0; i < n; ++i) {
            lignes << "NOTPROVIDED|16500.00|BNPAFRPP|Dupont|" + IbanTiers;
            rejets << Rejet("NOTPROVIDED", {{"AC04", {}}}, "16500.00", IbanTiers);
        }
        lignes << "E2E-9|1.00|BNPAFRPP|Durand|" + IbanTiers;
        const TResultat r = Lance(Virement(lignes), Xml(TRapportBanque{2009, true, "VIR-1", "", "", "PART", {}, {{"LOT-1", "PART", {}, rejets}}}));
        EXPECT_EQ(r.Code, 1);
        EXPECT_TRUE(r.Sortie.contains(QStringLiteral("  acceptées : 1 transaction(s), 1.00 EUR\n"))) << r.Sortie.right(400).toStdString();
        EXPECT_TRUE(r.Sortie.contains(QStringLiteral("  indéterminées (correspondance ambiguë) : %1 transaction(s), %2.00 EUR\n").arg(n).arg(n * 16500)))
            << r.Sortie.right(400).toStdString();
    }
}

// A transaction the report repeats, whatever its texts, is kept once with
// its worse status: memory stays the same however many times it comes.
TEST(Rapprochement, TransactionRepeteeGardeeUneFois)
{
    TRapprochement rapprochement(true, "LOT-1");
    TLotRetour lot;
    lot.OrgnlPmtInfId = QStringLiteral("LOT-1");
    lot.Statut.Code = QStringLiteral("PART");
    rapprochement.Lot(lot);
    TTransactionRetour t;
    t.OrgnlEndToEndId = QStringLiteral("E2E-1");
    t.Montant = QStringLiteral("10.00");
    for (int i = 0; i < 10000; ++i) {
        t.Statut.Code = i == 5000 ? QStringLiteral("RJCT") : QStringLiteral("PDNG");
        t.Statut.Raisons = {TRaisonRetour{QStringLiteral("AC04"), false, {QStringLiteral("texte %1").arg(i)}}};
        rapprochement.Transaction(t);
    }
    ASSERT_EQ(rapprochement.Entrees.size(), 1u);
    EXPECT_EQ(rapprochement.Entrees[0].Fois, 10000u);
    const TStatutRetour &statut = rapprochement.Statuts[rapprochement.Entrees[0].Statut];
    EXPECT_EQ(statut.Code, QStringLiteral("RJCT"));
    EXPECT_LE(statut.Raisons.size(), TStatutRetour::RaisonsMaximales);
    EXPECT_LE(rapprochement.Statuts.size(), 2 + TStatutRetour::RaisonsMaximales);
}

// Lines of one end-to-end id told apart by their amounts: each rejection
// lands on its own line, whether the id's entries are few (compared one by
// one) or many (compared by groups and keys).
TEST_F(Retour, MemeReferenceSepareeParLeMontant)
{
    for (int n : {4, 20}) {
        SCOPED_TRACE(n);
        QList<QByteArray> lignes;
        QList<TTransaction> rejets;
        for (int i = 1; i <= n; ++i) {
            lignes << "NOTPROVIDED|" + QByteArray::number(i) + ".00|BNPAFRPP|Dupont|" + IbanTiers;
            if (i % 2 == 0)
                rejets << Rejet("NOTPROVIDED", {{"AC04", {}}}, QByteArray::number(i) + ".0", IbanTiers);
        }
        const TResultat r = Lance(Virement(lignes), Xml(TRapportBanque{2009, true, "VIR-1", "", "", "PART", {}, {{"LOT-1", "PART", {}, rejets}}}));
        EXPECT_EQ(r.Code, 1);
        EXPECT_TRUE(r.Sortie.contains(QStringLiteral("  rejetées : %1 transaction(s)").arg(n / 2))) << r.Sortie.right(400).toStdString();
        EXPECT_FALSE(r.Sortie.contains(QStringLiteral("indéterminées"))) << r.Sortie.right(400).toStdString();
        // Source lines begin at 10: the rejected amounts are the even ones.
        for (int i = 2; i <= n; i += 2)
            EXPECT_TRUE(r.Sortie.contains(QStringLiteral("\n%1 | NOTPROVIDED | Dupont | %2.00 |").arg(9 + i).arg(i))) << i;
    }
}

// Every cell a spreadsheet would run is kept as text, the source's names as
// the bank's texts.
TEST_F(Retour, CsvSansFormule)
{
    const QByteArray source = Virement({"E2E-1|10.00|BNPAFRPP|=HYPERLINK(\"http://x\")|" + IbanTiers, "E2E-2|20.50|BNPAFRPP|@SUM(1+1)|" + IbanTiers,
                                        "E2E-3|5|BNPAFRPP|+33 Dupont|" + IbanTiers, "E2E-4|7.25|BNPAFRPP|-Petit|" + IbanTiers});
    QList<TTransaction> rejets;
    for (const char *reference : {"E2E-1", "E2E-2", "E2E-3", "E2E-4"})
        rejets << Rejet(reference, {{"AC04", {"=1+1"}}});
    const TResultat r = Lance(source, Xml(TRapportBanque{2009, true, "VIR-1", "", "", "PART", {}, {{"LOT-1", "PART", {}, rejets}}}), {"--csv"});
    EXPECT_EQ(r.Code, 1);
    const QStringList lignes = r.Sortie.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lignes.size(), 5) << r.Sortie.toStdString();
    QStringList noms;
    for (const QString &l : lignes.mid(1)) {
        noms << l.section(QLatin1Char(';'), 2, 2);
        EXPECT_TRUE(l.endsWith(QStringLiteral(";'=1+1"))) << l.toStdString();
    }
    EXPECT_EQ(noms, (QStringList{QStringLiteral("\"'=HYPERLINK(\"\"http://x\"\")\""), QStringLiteral("'@SUM(1+1)"), QStringLiteral("'+33 Dupont"), QStringLiteral("'-Petit")}));
}

// --rejets never replaces what is not a plain file of its own: a FIFO, a
// folder, a link (the file behind it would be replaced), the report itself.
TEST_F(Retour, RejetsVersUneCibleRefusee)
{
    const QByteArray tube = QFile::encodeName(Dossier.filePath(QStringLiteral("tube")));
    ASSERT_EQ(::mkfifo(tube.constData(), 0600), 0);
    const QString autre = Dossier.filePath(QStringLiteral("autre.txt"));
    Ecrit(autre, "AUTRE");
    const QByteArray lien = QFile::encodeName(Dossier.filePath(QStringLiteral("lien.txt")));
    ASSERT_EQ(::symlink(QFile::encodeName(autre).constData(), lien.constData()), 0);
    const QByteArray rapport = Xml(TRapportBanque{2009, true, "VIR-1", "", "", "PART", {}, {{"LOT-1", "PART", {}, {Rejet("E2E-2", {{"AC04", {}}})}}}});
    const struct {
        QByteArray Cible;
        const char *Motif;
    } cas[] = {
        {tube, "n'est pas un fichier ordinaire"},
        {QFile::encodeName(Dossier.path()), "n'est pas un fichier ordinaire"},
        {lien, "est un lien symbolique"},
        {QFile::encodeName(Rapport), "est le rapport de la banque"},
    };
    for (const auto &c : cas) {
        const TResultat r = Lance(QuatreVirements(), rapport, {"--rejets", c.Cible});
        EXPECT_EQ(r.Code, 2) << c.Cible.toStdString();
        ASSERT_EQ(r.SortieErreur.size(), 1) << c.Cible.toStdString();
        EXPECT_TRUE(r.SortieErreur.front().contains(QString::fromUtf8(c.Motif))) << r.SortieErreur.front().toStdString();
    }
    struct stat etat {};
    ASSERT_EQ(::lstat(tube.constData(), &etat), 0);
    EXPECT_TRUE(S_ISFIFO(etat.st_mode));
    EXPECT_EQ(Lit(autre), QByteArray("AUTRE"));
    EXPECT_EQ(Lit(Rapport), rapport);
}

// A missing file or name: exit code 2 and the reason, one line.
TEST_F(Retour, FichierOuNomManquant)
{
    Ecrit(Source, QuatreVirements());
    for (const QByteArrayList &parametres : {QByteArrayList{"--retour", QFile::encodeName(Rapport), "-S" + QFile::encodeName(Source)},
                                             QByteArrayList{"--retour", QFile::encodeName(Source)}, QByteArrayList{"-S" + QFile::encodeName(Source), "--retour"},
                                             QByteArrayList{"--retour", QFile::encodeName(Dossier.path()), "-S" + QFile::encodeName(Source)},
                                             // The file of rejected lines would replace the source.
                                             QByteArrayList{"--retour", QFile::encodeName(Rapport), "-S" + QFile::encodeName(Source), "--rejets", QFile::encodeName(Source)}}) {
        TAffichageEnregistre affichage;
        int code = -1;
        EXPECT_FALSE(LanceTraitement(parametres, affichage, &code));
        EXPECT_EQ(code, 2);
        EXPECT_EQ(affichage.SortieErreur.size(), 1) << affichage.SortieErreur.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(affichage.Sortie, QString());
    }
}

// --rejets: the header and the rejected lines, unchanged, under a new message
// id; converted again, a file of exactly the rejected transactions.
TEST_F(Retour, RejetsConvertisDeNouveau)
{
    struct {
        QByteArray Source;
        bool Virement;
        TTexte MessageId;
        QList<TTransaction> Rejets;
        std::vector<const char *> Attendues;
    } cas[] = {
        {QuatreVirements(), true, "VIR-1", {Rejet("E2E-2", {{"AC04", {}}}), Rejet("E2E-4", {{"AM04", {}}})}, {"E2E-2", "E2E-4"}},
        // UTF-8 with a byte order mark and LF, as the accounting's other export.
        {"\xEF\xBB\xBF" + PrelevementsParSequence().replace("\r\n", "\n").replace("Adherent 3", "Ad\xC3\xA9rent 3"),
         false,
         "PRE-1",
         {Rejet("C-3", {{"MD01", {}}})},
         {"C-3"}},
    };
    for (const auto &c : cas) {
        const QString rejets = Dossier.filePath(QStringLiteral("rejets.txt"));
        TRapportBanque rapport{2009, c.Virement, c.MessageId, "", "", "PART", {}, {{c.Virement ? "LOT-1" : "LOT-2", "PART", {}, c.Rejets}}};
        const TResultat r = Lance(c.Source, Xml(rapport), {"--rejets", QFile::encodeName(rejets)});
        EXPECT_EQ(r.Code, 1);

        // Line for line: the header with its new id, then the rejected lines as they were.
        const QByteArray fin = c.Virement ? "\r\n" : "\n";
        QList<QByteArray> attendu = c.Source.split('\n');
        attendu.removeLast();
        const int entete = c.Virement ? 9 : 10;
        QList<QByteArray> lignes = attendu.mid(0, entete);
        lignes[1] = (c.MessageId.Valeur + QStringLiteral("-R1")).toLatin1() + (c.Virement ? "\r" : "");
        for (const QByteArray &l : attendu.mid(entete))
            for (const char *e : c.Attendues)
                if (l.startsWith(QByteArray(e) + '|'))
                    lignes << l;
        EXPECT_EQ(Lit(rejets), lignes.join('\n') + '\n');

        const QString xml = Dossier.filePath(QStringLiteral("renvoi.xml"));
        TAffichageEnregistre affichage;
        ASSERT_TRUE(LanceTraitement({"-S" + QFile::encodeName(rejets), "-C" + QFile::encodeName(xml)}, affichage));
        const QString arbre = Analyse(Lit(xml)).Texte;
        QStringList references;
        for (const QString &ligne : arbre.split(QLatin1Char('\n')))
            if (ligne.trimmed().startsWith(QStringLiteral("EndToEndId=")))
                references << ligne.trimmed().mid(11);
        EXPECT_EQ(references, Textes(c.Attendues));
        EXPECT_TRUE(arbre.contains(QStringLiteral("MsgId=") + c.MessageId.Valeur + QStringLiteral("-R1")));
    }
}

// Nothing rejected: no file of rejected lines, and an existing one untouched.
TEST_F(Retour, RejetsSansRejet)
{
    const QString rejets = Dossier.filePath(QStringLiteral("rejets.txt"));
    Ecrit(rejets, "ANCIEN");
    const TResultat r = Lance(QuatreVirements(), Xml(TRapportBanque{2009, true, "VIR-1", "", "", "ACCP", {}, {}}), {"--rejets", QFile::encodeName(rejets)});
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(Lit(rejets), QByteArray("ANCIEN"));
    EXPECT_EQ(r.SortieErreur, QStringList{QStringLiteral("Aucune transaction rejetée : ") + rejets + QStringLiteral(" n'est pas écrit")});
    EXPECT_EQ(Contenu(Dossier.path()), (QStringList{QStringLiteral("rapport.xml"), QStringLiteral("rejets.txt"), QStringLiteral("source.txt")}));
}
} // namespace
