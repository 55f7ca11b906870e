// Realistic files of both kinds and both versions, as Sepafil writes them,
// validated against the official ISO 20022 schemas with xmllint.

#include "Convertisseur.h"
#include "_SEPA.h"
#include "OutilsSepafil.h"
#include "SourcesSepafil.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <ostream>

using namespace OutilsSepafil;
using namespace SourcesSepafil;

namespace
{
// The official schemas, kept with the tests so that a fresh clone validates.
const QString DossierSchemas = QStringLiteral(QUILLON_SOURCE_DIR "/tests/data/xsd");

struct CasSchema {
    const char *Nom;
    QByteArray Source;
    QByteArrayList Commutateurs;
    const char *Schema;
};

// Test names in ctest show the case's name rather than its bytes.
void PrintTo(const CasSchema &Cas, std::ostream *Sortie)
{
    *Sortie << Cas.Nom;
}

class SchemasXSD : public testing::TestWithParam<CasSchema>
{
};

TEST_P(SchemasXSD, FichierAccepteParLeSchemaOfficiel)
{
    const QString schema = DossierSchemas + QLatin1Char('/') + QString::fromLatin1(GetParam().Schema);
    ASSERT_TRUE(QFile::exists(schema)) << schema.toStdString();
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint introuvable (paquet Debian libxml2-utils, installé par scripts/dependances.sh)";

    QTemporaryDir dossier;
    const QString source = dossier.filePath(QStringLiteral("source.txt"));
    const QString cible = dossier.filePath(QStringLiteral("cible.xml"));
    Ecrit(source, GetParam().Source);
    TAffichageEnregistre affichage;
    QByteArrayList parametres = GetParam().Commutateurs;
    parametres << "-S" + QFile::encodeName(source) << "-C" + QFile::encodeName(cible);
    ASSERT_TRUE(LanceTraitement(parametres, affichage)) << affichage.SortieErreur.join(QLatin1Char('\n')).toStdString();
    for (const QString &ligne : affichage.SortieErreur)
        EXPECT_TRUE(ligne.contains(QStringLiteral("hors du jeu latin SEPA")) || (parametres.contains("-F") && ligne.contains(QStringLiteral("-F)"))))
            << ligne.toStdString();

    std::string erreurs;
    const int code = Execute({xmllint.toStdString(), "--noout", "--schema", schema.toStdString(), cible.toStdString()}, {"LC_ALL=C"}, erreurs);
    EXPECT_EQ(code, 0) << erreurs;
}

QByteArray VirementRealiste()
{
    QList<QByteArray> l = EnteteVirement();
    l[3] = "Boulangerie Dupr\xE9 & Fils";
    l[6] = "Boulangerie Dupr\xE9 & Fils";
    l << "FACT-1187|1250.00|BNPAFRPP|Soci\xE9t\xE9 Meuni\xE8re des Farines|" + IbanTiers
      << "FACT-1188|84.5|COBADEFFXXX|M\xFCller Gro\xDFhandel GmbH|DE89370400440532013000"
      << "FACT-1189|312.75|CMCIFRPP|Cr\xE8merie de l'\xC9glise <Nord> \x80|FR7610107001180001234567822|Facture 1189 du 2 mai"
      // A payment without BIC, to an IBAN alone.
      << "FACT-1190|9.99||\xC9picerie Fine|FR7630006000011234567890189";
    return Fichier(l);
}

QByteArray PrelevementRealiste()
{
    QList<QByteArray> l = EntetePrelevement();
    l[3] = "Club de Tennis Les \xC9tangs";
    l << "COTIS-1|45.00|BNPAFRPP|Ma\xEBlle Perrotin & Cie|" + IbanTiers + "|2021-09-01|MANDAT-0001"
      << "COTIS-2|45|COBADEFFXXX|J\xFCrgen Wei\xDF|DE89370400440532013000|2022-01-15|MANDAT-0002"
      << "COTIS-3|22.5|CMCIFRPP|Zo\xE9 \"L\xE9' <Lef\xE8vre>|FR7610107001180001234567822|2023-03-20|MANDAT-0003|Cotisation 2024 & licence"
      << "COTIS-4|10||Sans BIC|FR7630006000011234567890189|2023-03-21|MANDAT-0004";
    return Fichier(l, "\n");
}

QByteArray SansAucunBIC(QList<QByteArray> entete, const QByteArray &transaction)
{
    entete[8] = "";
    return Fichier(entete + QList<QByteArray>{transaction});
}

// Files at the limits the banks accept, and every new element.
QByteArray VirementAuxLimites()
{
    QList<QByteArray> l = EnteteVirement();
    l[3] = QByteArray(70, 'E');
    l << "MIN|0.01|BNPAFRPP|" + QByteArray(70, 'n') + '|' + IbanTiers << "MAX|999999999.99|BNPAFRPP|Creancier|" + IbanTiers;
    return Fichier(l);
}

// A Swiss creditor: both addresses, the creditor's in the line, the debtor's from -A.
QByteArray VirementVersLaSuisse()
{
    return Virement({"FACT-1|1250.00|UBSWCHZH80A|Meunerie Suisse SA|CH9300762011623852957|Facture 1|CH|8001|Zurich|Bahnhofstrasse 1"});
}
const QByteArray AdresseEmetteur = "-AFR|75001|Paris|1 rue de Rivoli";

QByteArray PrelevementDeChaqueSequence()
{
    return Prelevement({LignePrelevement("10.00", "C-1") + "||FRST", LignePrelevement("20.00", "C-2") + "|Cotisation|RCUR|FR|75002|Paris|2 rue de la Paix",
                        LignePrelevement("30.00", "C-3") + "||OOFF", LignePrelevement("40.00", "C-4") + "||FNAL", LignePrelevement("50.00", "C-5")});
}

// Every named field and every switch of the whole file, over several dates.
QByteArray VirementChampsNommes()
{
    return Virement({LigneVirement("1.00", "V-1") + "||||||RF=RF18539007547034|ULTIME=Ville de Lyon|OBJET=SALA|CATEGORIE=SALA|DATE=2024-06-04",
                     LigneVirement("2.00", "V-2") + "|Facture 2|||||OBJET=SUPP", LigneVirement("3.00", "V-3") + "||||||CATEGORIE=SUPP|DATE=2024-06-04"});
}

QByteArray PrelevementChampsNommes(const QByteArray &amendement)
{
    return Prelevement({LignePrelevement("1.00", "C-1") + "||FRST|||||" + amendement + "|DATE=2024-06-10|RF=RF18539007547034|ULTIME=Jean Fils|OBJET=SUPP|CATEGORIE=SUPP",
                        LignePrelevement("2.00", "C-2") + "|||||||DATE=2024-06-07|ANCIEN_MANDAT=M-0", LignePrelevement("3.00", "C-3")});
}

INSTANTIATE_TEST_SUITE_P(
    ChampsNommes, SchemasXSD,
    testing::Values(CasSchema{"Virement2009", VirementChampsNommes(), {"--instantane", "--slev", "--lot=oui"}, "pain.001.001.03.xsd"},
                    CasSchema{"Virement2019", VirementChampsNommes(), {"--instantane", "--slev", "--lot=non", "-V2019"}, "pain.001.001.09.xsd"},
                    CasSchema{"NouvelleBanque2009", PrelevementChampsNommes("ANCIEN_ICS=DE98ZZZ09999999999|ANCIENNE_BANQUE=SMNDA"), {"--slev", "--lot=oui"}, "pain.008.001.02.xsd"},
                    CasSchema{"AncienIban2009", PrelevementChampsNommes("ANCIEN_IBAN=DE89370400440532013000"), {}, "pain.008.001.02.xsd"},
                    CasSchema{"AmendementComplet2019", PrelevementChampsNommes("ANCIEN_ICS=DE98ZZZ09999999999|ANCIEN_IBAN=DE89370400440532013000|ANCIENNE_BANQUE=SMNDA"), {"--slev", "--lot=non", "-V2019"}, "pain.008.001.08.xsd"}),
    NomDuCas());

INSTANTIATE_TEST_SUITE_P(
    Limites, SchemasXSD,
    testing::Values(CasSchema{"VirementAuxLimites2009", VirementAuxLimites(), {}, "pain.001.001.03.xsd"},
                    CasSchema{"VirementAuxLimites2019", VirementAuxLimites(), {"-V2019"}, "pain.001.001.09.xsd"},
                    CasSchema{"CreancierSuisse2009", VirementVersLaSuisse(), {AdresseEmetteur}, "pain.001.001.03.xsd"},
                    CasSchema{"CreancierSuisse2019", VirementVersLaSuisse(), {AdresseEmetteur, "-V2019"}, "pain.001.001.09.xsd"},
                    CasSchema{"ChaqueSequence2009", PrelevementDeChaqueSequence(), {AdresseEmetteur}, "pain.008.001.02.xsd"},
                    CasSchema{"ChaqueSequence2019", PrelevementDeChaqueSequence(), {"-V2019"}, "pain.008.001.08.xsd"},
                    CasSchema{"B2B2009", PrelevementDeChaqueSequence(), {"-B"}, "pain.008.001.02.xsd"},
                    CasSchema{"B2B2019", PrelevementDeChaqueSequence(), {"-B", "-V2019"}, "pain.008.001.08.xsd"},
                    CasSchema{"NomDe80Force2009", Virement({"E|1.00|BNPAFRPP|" + QByteArray(80, 'n') + '|' + IbanTiers}), {"-F"}, "pain.001.001.03.xsd"},
                    CasSchema{"NomDe80Force2019", Virement({"E|1.00|BNPAFRPP|" + QByteArray(80, 'n') + '|' + IbanTiers}), {"-F", "-V2019"}, "pain.001.001.09.xsd"}),
    NomDuCas());

INSTANTIATE_TEST_SUITE_P(
    Sepafil, SchemasXSD,
    testing::Values(CasSchema{"Virement2009", VirementRealiste(), {}, "pain.001.001.03.xsd"},
                    CasSchema{"Prelevement2009", PrelevementRealiste(), {"-V2009"}, "pain.008.001.02.xsd"},
                    CasSchema{"Virement2019", VirementRealiste(), {"-V2019"}, "pain.001.001.09.xsd"},
                    CasSchema{"Prelevement2019", PrelevementRealiste(), {"-v2019"}, "pain.008.001.08.xsd"},
                    CasSchema{"Virement2019Translittere", VirementRealiste(), {"-V2019", "-L"}, "pain.001.001.09.xsd"},
                    CasSchema{"Prelevement2009Translittere", PrelevementRealiste(), {"-L"}, "pain.008.001.02.xsd"},
                    CasSchema{"VirementSansAucunBIC2009", SansAucunBIC(EnteteVirement(), "E|1.00||Creancier|" + IbanTiers), {}, "pain.001.001.03.xsd"},
                    CasSchema{"VirementSansAucunBIC2019", SansAucunBIC(EnteteVirement(), "E|1.00||Creancier|" + IbanTiers), {"-V2019"}, "pain.001.001.09.xsd"},
                    CasSchema{"PrelevementSansAucunBIC2009", SansAucunBIC(EntetePrelevement(), "C|1.00||Adherent|" + IbanTiers + "|2021-09-01|M"), {}, "pain.008.001.02.xsd"},
                    CasSchema{"PrelevementSansAucunBIC2019", SansAucunBIC(EntetePrelevement(), "C|1.00||Adherent|" + IbanTiers + "|2021-09-01|M"), {"-V2019"}, "pain.008.001.08.xsd"}),
    NomDuCas());
// Every element the writer can write, optional ones included, in each kind
// and version: the tree the schema expects, in its order.
TEST(SchemasXSD, ModeleCompletAccepte)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint introuvable (paquet Debian libxml2-utils)";
    const struct {
        int Mode;
        int Version;
        const char *Schema;
    } cas[] = {{1, 2009, "pain.001.001.03.xsd"}, {1, 2019, "pain.001.001.09.xsd"}, {0, 2009, "pain.008.001.02.xsd"}, {0, 2019, "pain.008.001.08.xsd"}};
    for (const auto &c : cas) {
        TQZR_SEPA m(c.Mode);
        m.Version = c.Version;
        m.GrpHdr.MsgID = "MSG-1";
        m.GrpHdr.CreDtTm = "2024-05-31T09:30:00";
        m.GrpHdr.NbOfTxs = "2";
        m.GrpHdr.CtrlSum = "3.00";
        m.GrpHdr.InitgPty.Nm = "Emetteur";
        m.GrpHdr.InitgPty.Id = "ID-1";
        m.GrpHdr.InitgPty.Issr = "KBO-BCE";
        TQZR_SEPA_PmtInf p;
        p.PmtInfId = "LOT-1";
        p.PmtMtd = c.Mode == 1 ? "TRF" : "DD";
        p.BtchBookg = "true";
        p.NbOfTxs = "2";
        p.CtrlSum = "3.00";
        p.PmtTpInf.SvcLvl_Cd = "SEPA";
        p.PmtTpInf.LclInstrm_Cd = "CORE";
        p.PmtTpInf.SeqTp = "FRST";
        p.PmtTpInf.CtgyPurp = "SUPP";
        p.ReqdExctnDt = "2024-06-03";
        p.ReqdColltnDt = "2024-06-05";
        for (auto *partie : {&p.Dbtr.Nm, &p.Cdtr.Nm})
            *partie = "Partie";
        p.Dbtr.Ctry = p.Cdtr.Ctry = "FR";
        p.Dbtr.AdrLine[0] = p.Cdtr.AdrLine[0] = "1 rue Haute";
        p.Dbtr.AdrLine[1] = p.Cdtr.AdrLine[1] = "75001 Paris";
        p.Dbtr.PstCd = p.Cdtr.PstCd = "75001";
        p.Dbtr.TwnNm = p.Cdtr.TwnNm = "Paris";
        p.IBAN = SourcesSepafil::IbanEmetteur.constData();
        p.BIC = "AGRIFRPP";
        p.ChrgBr = "SLEV";
        p.CdtrSchmeId_Id_PrvtId_Othr_Id = "FR12ZZZ123456";
        p.CdtrSchmeId_Id_PrvtId_Othr_SchmeNm_Prtry = "SEPA";
        for (const char *bic : {"BNPAFRPP", ""}) {
            TQZR_SEPA_CdtTrfTxInf v;
            v.InstrId = "I-1";
            v.EndToEndId = "E-1";
            v.InstdAmt = "1.50";
            v.BIC = bic;
            v.Cdtr.Nm = "Creancier";
            v.Cdtr.Ctry = "DE";
            v.Cdtr.AdrLine[0] = "Hauptstrasse 1";
            v.IBAN = SourcesSepafil::IbanTiers.constData();
            v.RmtInf_Ustrd = "Facture 1";
            p.CdtTrfTxInf.push_back(v);
            TQZR_SEPA_DrctDbtTxInf d;
            d.InstrId = "I-1";
            d.EndToEndId = "E-1";
            d.InstdAmt = "1.50";
            d.MndtRltdInf.MndtId = "M-1";
            d.MndtRltdInf.DtOfSgntr = "2021-09-01";
            d.MndtRltdInf.AmdmntInd = "false";
            d.MndtRltdInf.ElctrncSgntr = "SIGNATURE";
            d.BIC = bic;
            d.Dbtr.Nm = "Debiteur";
            d.Dbtr.Ctry = "BE";
            d.IBAN = SourcesSepafil::IbanTiers.constData();
            d.RmtInf_Ustrd = "Cotisation";
            p.DrctDbtTxInf.push_back(d);
        }
        m.PmtInf.push_back(p);
        QTemporaryDir dossier;
        const QString cible = dossier.filePath(QStringLiteral("cible.xml"));
        ASSERT_TRUE(m.Run(QFile::encodeName(cible))) << m.MessageErreur.toStdString();
        std::string erreurs;
        const QString schema = DossierSchemas + QLatin1Char('/') + QString::fromLatin1(c.Schema);
        EXPECT_EQ(Execute({xmllint.toStdString(), "--noout", "--schema", schema.toStdString(), cible.toStdString()}, {"LC_ALL=C"}, erreurs), 0)
            << c.Schema << '\n'
            << erreurs;
    }
}
} // namespace
