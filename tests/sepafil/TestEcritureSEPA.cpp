#include "CodePage.h"
#include "OutilsSepafil.h"
#include "_SEPA.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

using namespace OutilsSepafil;

namespace
{
const QString EspacePain001 = QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.001.03");
const QString EspacePain008 = QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.008.001.02");

class EcritureSEPA : public testing::Test
{
protected:
    QTemporaryDir Dossier;
    QString Cible = Dossier.filePath(QStringLiteral("cible.xml"));

    // Writes the message and reads it back as a tree, checking on the way
    // what holds for every file: well formed, UTF-8 declared, no whitespace
    // between elements, every element in the message's namespace.
    QString EcritEtRelit(TQZR_SEPA &message)
    {
        EXPECT_TRUE(message.Run(QFile::encodeName(Cible))) << message.MessageErreur.toStdString();
        const QByteArray xml = Lit(Cible);
        EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        const TArbre arbre = Analyse(xml);
        EXPECT_TRUE(arbre.Erreur.isEmpty()) << arbre.Erreur.toStdString();
        EXPECT_EQ(arbre.Blancs, 0);
        const QString espace = message.Mode == 1 ? EspacePain001 : EspacePain008;
        EXPECT_EQ(arbre.Espaces, QStringList{espace});
        EXPECT_EQ(arbre.DeclarationsDocument,
                  (QStringList{QStringLiteral("=") + espace, QStringLiteral("xsi=http://www.w3.org/2001/XMLSchema-instance")}));
        return arbre.Texte;
    }

    static void RemplitEntete(TQZR_SEPA &m)
    {
        m.GrpHdr.MsgID = "MSG-1";
        m.GrpHdr.CreDtTm = "2024-05-31T09:30:00";
        m.GrpHdr.NbOfTxs = "1";
        m.GrpHdr.CtrlSum = "12.50";
        m.GrpHdr.InitgPty.Nm = "Emetteur";
        // Never written, whatever they hold.
        m.GrpHdr.BtchBookg = "true";
        m.GrpHdr.Grpg = "MIXD";
    }
};

TEST_F(EcritureSEPA, MessageNeuf)
{
    TQZR_SEPA message(1);
    EXPECT_TRUE(message.PmtInf.empty());
    EXPECT_EQ(message.NumeroErreur, 0);
    EXPECT_TRUE(message.MessageErreur.isEmpty());
    EXPECT_EQ(EcritEtRelit(message), QStringLiteral("Document\n"
                                                    " CstmrCdtTrfInitn\n"
                                                    "  GrpHdr\n"
                                                    "   MsgId=\n"
                                                    "   CreDtTm=\n"
                                                    "   NbOfTxs=\n"
                                                    "   CtrlSum=\n"
                                                    "   InitgPty\n"
                                                    "    Nm=\n"));
    EXPECT_EQ(message.NumeroErreur, 0);
}

TEST_F(EcritureSEPA, VirementComplet)
{
    TQZR_SEPA m(1);
    RemplitEntete(m);
    TQZR_SEPA_PmtInf p;
    p.PmtInfId = "LOT-1";
    p.PmtMtd = "TRF";
    p.NbOfTxs = "2";
    p.CtrlSum = "20.50";
    p.PmtTpInf.SvcLvl_Cd = "SEPA";
    p.PmtTpInf.InstrPrty = "HIGH"; // never written
    p.ReqdExctnDt = "2024-06-03";
    p.Dbtr.Nm = "Debiteur";
    p.Cdtr.Nm = "ignore: the ordering party of a transfer is its debtor";
    p.IBAN = "FR7630006000011234567890189";
    p.BIC = "AGRIFRPP";
    TQZR_SEPA_CdtTrfTxInf t;
    t.EndToEndId = "E2E-1";
    t.InstdAmt = "12.5";
    t.Amt = "99";       // never written
    t.CcyOfTrf = "USD"; // never written
    t.BIC = "BNPAFRPP";
    t.Cdtr.Nm = "Creancier";
    t.IBAN = "FR1420041010050500013M02606";
    p.CdtTrfTxInf.push_back(t);
    t.InstrId = "INSTR-2";
    t.EndToEndId = "E2E-2";
    t.InstdAmt = "8";
    p.CdtTrfTxInf.push_back(t);
    p.DrctDbtTxInf.emplace_back(); // a transfer block writes no direct debit
    m.PmtInf.push_back(p);

    EXPECT_EQ(EcritEtRelit(m), QStringLiteral("Document\n"
                                              " CstmrCdtTrfInitn\n"
                                              "  GrpHdr\n"
                                              "   MsgId=MSG-1\n"
                                              "   CreDtTm=2024-05-31T09:30:00\n"
                                              "   NbOfTxs=1\n"
                                              "   CtrlSum=12.50\n"
                                              "   InitgPty\n"
                                              "    Nm=Emetteur\n"
                                              "  PmtInf\n"
                                              "   PmtInfId=LOT-1\n"
                                              "   PmtMtd=TRF\n"
                                              "   NbOfTxs=2\n"
                                              "   CtrlSum=20.50\n"
                                              "   PmtTpInf\n"
                                              "    SvcLvl\n"
                                              "     Cd=SEPA\n"
                                              "   ReqdExctnDt=2024-06-03\n"
                                              "   Dbtr\n"
                                              "    Nm=Debiteur\n"
                                              "   DbtrAcct\n"
                                              "    Id\n"
                                              "     IBAN=FR7630006000011234567890189\n"
                                              "   DbtrAgt\n"
                                              "    FinInstnId\n"
                                              "     BIC=AGRIFRPP\n"
                                              "   CdtTrfTxInf\n"
                                              "    PmtId\n"
                                              "     EndToEndId=E2E-1\n"
                                              "    Amt\n"
                                              "     InstdAmt [Ccy=EUR]=12.5\n"
                                              "    CdtrAgt\n"
                                              "     FinInstnId\n"
                                              "      BIC=BNPAFRPP\n"
                                              "    Cdtr\n"
                                              "     Nm=Creancier\n"
                                              "    CdtrAcct\n"
                                              "     Id\n"
                                              "      IBAN=FR1420041010050500013M02606\n"
                                              "   CdtTrfTxInf\n"
                                              "    PmtId\n"
                                              "     InstrId=INSTR-2\n"
                                              "     EndToEndId=E2E-2\n"
                                              "    Amt\n"
                                              "     InstdAmt [Ccy=EUR]=8\n"
                                              "    CdtrAgt\n"
                                              "     FinInstnId\n"
                                              "      BIC=BNPAFRPP\n"
                                              "    Cdtr\n"
                                              "     Nm=Creancier\n"
                                              "    CdtrAcct\n"
                                              "     Id\n"
                                              "      IBAN=FR1420041010050500013M02606\n"));
}

TEST_F(EcritureSEPA, PrelevementComplet)
{
    TQZR_SEPA m(0);
    RemplitEntete(m);
    TQZR_SEPA_PmtInf p;
    p.PmtInfId = "LOT-2";
    p.PmtMtd = "DD";
    p.NbOfTxs = "1";
    p.CtrlSum = "45.00";
    p.PmtTpInf.SvcLvl_Cd = "SEPA";
    p.PmtTpInf.LclInstrm_Cd = "CORE";
    p.PmtTpInf.SeqTp = "RCUR";
    p.ReqdColltnDt = "2024-06-05";
    p.Cdtr.Nm = "Club";
    p.Dbtr.Nm = "ignore: the ordering party of a debit is its creditor";
    p.IBAN = "FR7630006000011234567890189";
    p.BIC = "AGRIFRPP";
    p.CdtrSchmeId_Id_PrvtId_Othr_Id = "FR12ZZZ123456";
    p.CdtrSchmeId_Id_PrvtId_Othr_SchmeNm_Prtry = "SEPA";
    TQZR_SEPA_DrctDbtTxInf t;
    t.EndToEndId = "COTIS-1";
    t.InstdAmt = "45.00";
    t.MndtRltdInf.MndtId = "MANDAT-1";
    t.MndtRltdInf.DtOfSgntr = "2021-09-01";
    t.MndtRltdInf.AmdmntInd = "false";
    t.Id = "never";
    t.IdTp = "written";
    t.BIC = "BNPAFRPP";
    t.Dbtr.Nm = "Adherent";
    t.IBAN = "FR1420041010050500013M02606";
    p.DrctDbtTxInf.push_back(t);
    p.CdtTrfTxInf.emplace_back(); // a debit block writes no transfer
    m.PmtInf.push_back(p);

    EXPECT_EQ(EcritEtRelit(m), QStringLiteral("Document\n"
                                              " CstmrDrctDbtInitn\n"
                                              "  GrpHdr\n"
                                              "   MsgId=MSG-1\n"
                                              "   CreDtTm=2024-05-31T09:30:00\n"
                                              "   NbOfTxs=1\n"
                                              "   CtrlSum=12.50\n"
                                              "   InitgPty\n"
                                              "    Nm=Emetteur\n"
                                              "  PmtInf\n"
                                              "   PmtInfId=LOT-2\n"
                                              "   PmtMtd=DD\n"
                                              "   NbOfTxs=1\n"
                                              "   CtrlSum=45.00\n"
                                              "   PmtTpInf\n"
                                              "    SvcLvl\n"
                                              "     Cd=SEPA\n"
                                              "    LclInstrm\n"
                                              "     Cd=CORE\n"
                                              "    SeqTp=RCUR\n"
                                              "   ReqdColltnDt=2024-06-05\n"
                                              "   Cdtr\n"
                                              "    Nm=Club\n"
                                              "   CdtrAcct\n"
                                              "    Id\n"
                                              "     IBAN=FR7630006000011234567890189\n"
                                              "   CdtrAgt\n"
                                              "    FinInstnId\n"
                                              "     BIC=AGRIFRPP\n"
                                              "   CdtrSchmeId\n"
                                              "    Id\n"
                                              "     PrvtId\n"
                                              "      Othr\n"
                                              "       Id=FR12ZZZ123456\n"
                                              "       SchmeNm\n"
                                              "        Prtry=SEPA\n"
                                              "   DrctDbtTxInf\n"
                                              "    PmtId\n"
                                              "     EndToEndId=COTIS-1\n"
                                              "    InstdAmt [Ccy=EUR]=45.00\n"
                                              "    DrctDbtTx\n"
                                              "     MndtRltdInf\n"
                                              "      MndtId=MANDAT-1\n"
                                              "      DtOfSgntr=2021-09-01\n"
                                              "      AmdmntInd=false\n"
                                              "    DbtrAgt\n"
                                              "     FinInstnId\n"
                                              "      BIC=BNPAFRPP\n"
                                              "    Dbtr\n"
                                              "     Nm=Adherent\n"
                                              "    DbtrAcct\n"
                                              "     Id\n"
                                              "      IBAN=FR1420041010050500013M02606\n"));
}

TEST_F(EcritureSEPA, BlocsSansTransaction)
{
    for (int mode : {0, 1}) {
        TQZR_SEPA m(mode);
        m.PmtInf.emplace_back();
        m.PmtInf.emplace_back();
        const QString arbre = EcritEtRelit(m);
        const QString bloc = SousArbre(arbre, QStringLiteral("PmtInf"));
        const QString dernier = bloc.trimmed().split(QLatin1Char('\n')).constLast().trimmed();
        // The last child of the block is its agent (transfer) or its scheme identification (debit).
        EXPECT_EQ(dernier, mode == 1 ? QStringLiteral("Id=NOTPROVIDED") : QStringLiteral("Prtry=")) << bloc.toStdString();
        EXPECT_EQ(arbre.count(QStringLiteral("  PmtInf\n")), 2);
    }
}

struct CasPartie {
    const char *Nom;
    const char *Ctry;
    const char *Ligne1;
    const char *Ligne2;
    const char *Attendu;
};

TEST_F(EcritureSEPA, AdressePostaleSelonLesChampsRenseignes)
{
    const CasPartie cas[] = {
        {"aucun", "", "", "", "Cdtr\n Nm=N\n"},
        {"pays seul", "FR", "", "", "Cdtr\n Nm=N\n PstlAdr\n  Ctry=FR\n"},
        {"seconde ligne seule", "", "", "75001 Paris", "Cdtr\n Nm=N\n PstlAdr\n  AdrLine=75001 Paris\n"},
        {"tout", "FR", "1 rue Haute", "75001 Paris", "Cdtr\n Nm=N\n PstlAdr\n  Ctry=FR\n  AdrLine=1 rue Haute\n  AdrLine=75001 Paris\n"},
    };
    for (const CasPartie &c : cas) {
        TQZR_SEPA m(1);
        TQZR_SEPA_PmtInf p;
        TQZR_SEPA_CdtTrfTxInf t;
        t.Cdtr.Nm = "N";
        t.Cdtr.Ctry = c.Ctry;
        t.Cdtr.AdrLine[0] = c.Ligne1;
        t.Cdtr.AdrLine[1] = c.Ligne2;
        p.CdtTrfTxInf.push_back(t);
        m.PmtInf.push_back(p);
        EXPECT_EQ(SousArbre(EcritEtRelit(m), QStringLiteral("Cdtr")), QString::fromUtf8(c.Attendu)) << c.Nom;
    }
}

TEST_F(EcritureSEPA, ElementsEcritsSeulementRenseignes)
{
    TQZR_SEPA d(0);
    d.GrpHdr.InitgPty.Issr = "KBO-BCE";
    TQZR_SEPA_PmtInf p;
    p.BtchBookg = "true";
    p.ChrgBr = "SLEV";
    p.PmtTpInf.CtgyPurp = "SUPP";
    p.Cdtr.AdrLine[0] = "1 rue Haute";
    TQZR_SEPA_DrctDbtTxInf t;
    t.InstrId = "I-1";
    t.MndtRltdInf.ElctrncSgntr = "SIG";
    p.DrctDbtTxInf.push_back(t);
    d.PmtInf.push_back(p);
    const QString arbre = EcritEtRelit(d);
    EXPECT_EQ(SousArbre(arbre, QStringLiteral("InitgPty")), QStringLiteral("InitgPty\n Nm=\n Id\n  OrgId\n   Othr\n    Issr=KBO-BCE\n"));
    EXPECT_EQ(SousArbre(arbre, QStringLiteral("PmtTpInf")),
              QStringLiteral("PmtTpInf\n SvcLvl\n  Cd=\n LclInstrm\n  Cd=\n SeqTp=\n CtgyPurp\n  Cd=SUPP\n"));
    EXPECT_EQ(SousArbre(arbre, QStringLiteral("PmtId")), QStringLiteral("PmtId\n InstrId=I-1\n EndToEndId=\n"));
    EXPECT_EQ(SousArbre(arbre, QStringLiteral("MndtRltdInf")), QStringLiteral("MndtRltdInf\n MndtId=\n DtOfSgntr=\n ElctrncSgntr=SIG\n"));
    // Schema order: the batch booking after the method, the charge bearer after the creditor agent.
    EXPECT_TRUE(arbre.contains(QStringLiteral("   PmtMtd=\n   BtchBookg=true\n   NbOfTxs=\n")));
    EXPECT_TRUE(arbre.contains(QStringLiteral("     Id=NOTPROVIDED\n   ChrgBr=SLEV\n   CdtrSchmeId\n")));

    TQZR_SEPA v(1);
    v.GrpHdr.InitgPty.Id = "ID-1";
    TQZR_SEPA_PmtInf pv;
    pv.ChrgBr = "SLEV";
    pv.BtchBookg = "false";
    pv.PmtTpInf.CtgyPurp = "SALA";
    pv.Dbtr.Ctry = "BE";
    pv.CdtTrfTxInf.emplace_back();
    v.PmtInf.push_back(pv);
    const QString arbreV = EcritEtRelit(v);
    EXPECT_EQ(SousArbre(arbreV, QStringLiteral("InitgPty")), QStringLiteral("InitgPty\n Nm=\n Id\n  OrgId\n   Othr\n    Id=ID-1\n"));
    EXPECT_EQ(SousArbre(arbreV, QStringLiteral("PmtTpInf")), QStringLiteral("PmtTpInf\n SvcLvl\n  Cd=\n CtgyPurp\n  Cd=SALA\n"));
    EXPECT_EQ(SousArbre(arbreV, QStringLiteral("Dbtr")), QStringLiteral("Dbtr\n Nm=\n PstlAdr\n  Ctry=BE\n"));
    EXPECT_TRUE(arbreV.contains(QStringLiteral("   PmtMtd=\n   BtchBookg=false\n   NbOfTxs=\n")));
    EXPECT_TRUE(arbreV.contains(QStringLiteral("      Id=NOTPROVIDED\n   ChrgBr=SLEV\n   CdtTrfTxInf\n")));
}

TEST_F(EcritureSEPA, TexteEchappeEtEnUtf8)
{
    TQZR_SEPA m(1);
    m.GrpHdr.InitgPty.Nm = "Dupr\xE9 & Fils <Nord> \x80 \x81\tZ\r";
    m.GrpHdr.MsgID = "]]>";
    const QString arbre = EcritEtRelit(m);
    EXPECT_TRUE(arbre.contains(QStringLiteral("    Nm=Dupré & Fils <Nord> € \u0081\tZ\r\n"))) << arbre.toStdString();
    EXPECT_TRUE(arbre.contains(QStringLiteral("   MsgId=]]>\n")));
    const QByteArray xml = Lit(Cible);
    EXPECT_TRUE(xml.contains("<Nm>Dupr\xC3\xA9 &amp; Fils &lt;Nord&gt; \xE2\x82\xAC \xC2\x81\tZ&#13;</Nm>")) << xml.toStdString();
}

TEST_F(EcritureSEPA, EcrireDeuxFoisDonneLeMemeFichier)
{
    TQZR_SEPA m(0);
    RemplitEntete(m);
    m.PmtInf.emplace_back();
    ASSERT_TRUE(m.Run(QFile::encodeName(Cible)));
    const QByteArray premier = Lit(Cible);
    ASSERT_TRUE(m.Run(QFile::encodeName(Cible)));
    EXPECT_EQ(Lit(Cible), premier);
    EXPECT_EQ(Contenu(Dossier.path()), QStringList{QStringLiteral("cible.xml")});
}

// Every failure: false, NumeroErreur 1, a reason, and the folder as it was
// (an existing target keeps its content, no temporary file stays).
class EchecEcriture : public EcritureSEPA
{
protected:
    void VerifieEchec(TQZR_SEPA &m, const QByteArray &nom, const QString &motif)
    {
        const QStringList avant = Contenu(Dossier.path());
        EXPECT_FALSE(m.Run(nom));
        EXPECT_EQ(m.NumeroErreur, 1);
        EXPECT_TRUE(CodePage::Decode(m.MessageErreur).contains(motif)) << m.MessageErreur.toStdString();
        EXPECT_EQ(Contenu(Dossier.path()), avant);
    }
};

TEST_F(EchecEcriture, DossierAbsent)
{
    TQZR_SEPA m(1);
    VerifieEchec(m, QFile::encodeName(Dossier.filePath(QStringLiteral("absent/cible.xml"))), QStringLiteral("le dossier n'existe pas"));
}

TEST_F(EchecEcriture, CibleQuiEstUnDossier)
{
    QDir(Dossier.path()).mkdir(QStringLiteral("sortie.xml"));
    TQZR_SEPA m(1);
    VerifieEchec(m, QFile::encodeName(Dossier.filePath(QStringLiteral("sortie.xml"))), QStringLiteral("c'est un dossier"));
}

TEST_F(EchecEcriture, ModeInconnu)
{
    TQZR_SEPA m(2);
    VerifieEchec(m, QFile::encodeName(Cible), QStringLiteral("Type de message SEPA inconnu (2)"));
}

TEST_F(EchecEcriture, CaractereDeControleRefuse)
{
    Ecrit(Cible, "ANCIEN");
    TQZR_SEPA m(0);
    m.GrpHdr.InitgPty.Nm = "Nom\x01";
    VerifieEchec(m, QFile::encodeName(Cible), QStringLiteral("Caractère de contrôle (code 1) interdit en XML dans l'élément <Nm>"));
    EXPECT_EQ(Lit(Cible), QByteArray("ANCIEN"));
}

// A disk that fills up in the middle of the file: the write fails, the old
// file stays whole.
TEST_F(EchecEcriture, EcritureQuiEchoueEnCours)
{
    Ecrit(Cible, "ANCIEN");
    TQZR_SEPA m(1);
    TQZR_SEPA_PmtInf p;
    TQZR_SEPA_CdtTrfTxInf t;
    t.Cdtr.Nm = "Un créancier au nom assez long pour remplir le fichier";
    p.CdtTrfTxInf.assign(20000, t);
    m.PmtInf.push_back(p);

    const auto ancienSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit ancienneLimite{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &ancienneLimite), 0);
    rlimit limite = ancienneLimite;
    limite.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limite), 0);
    VerifieEchec(m, QFile::encodeName(Cible), QStringLiteral("Impossible d'écrire le fichier"));
    setrlimit(RLIMIT_FSIZE, &ancienneLimite);
    std::signal(SIGXFSZ, ancienSignal);
    EXPECT_EQ(Lit(Cible), QByteArray("ANCIEN"));
}

TEST_F(EcritureSEPA, GardeLesOctetsDesChamps)
{
    TQZR_SEPA m(1);
    {
        QByteArray temporaire("VIR-GARDE");
        m.GrpHdr.MsgID = m.Garde(temporaire);
    } // the message's copy outlives the caller's
    EXPECT_EQ(SousArbre(EcritEtRelit(m), QStringLiteral("MsgId")), QStringLiteral("MsgId=VIR-GARDE\n"));
}
} // namespace
