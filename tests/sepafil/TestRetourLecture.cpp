// The report reader on its own: what it hands on does not depend on how the
// bytes arrive, and the message id of a file sent again.

#include "RapportsSepafil.h"
#include "RapprochementRetour.h"
#include "Retour.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace
{
using namespace RapportsSepafil;

// Every event of a reading, as one line each.
QStringList Evenements(const QByteArray &xml, std::size_t tailleBloc)
{
    // Each callback appends one line as it fires, so comparing the whole list checks the number
    // and order of the events as well as their contents.
    QStringList e;
    TRecepteurRetour r;
    // Flattens a status to its code, a space, then its reasons as code[text/text], separated by
    // commas. The space stays when there is no reason, hence "PART " in the expected lines, and a
    // reason without text gives "AC04[]".
    const auto raisons = [](const TStatutRetour &s) {
        QStringList l;
        for (const TRaisonRetour &raison : s.Raisons)
            l << raison.Code + QLatin1Char('[') + raison.Textes.join(QLatin1Char('/')) + QLatin1Char(']');
        return s.Code + QLatin1Char(' ') + l.join(QLatin1Char(','));
    };
    r.Entete = [&](const TEnteteRetour &t) {
        e << QStringList{t.Version, t.MsgId, t.CreDtTm, t.OrgnlMsgId, t.OrgnlMsgNmId, t.OrgnlNbOfTxs, t.OrgnlCtrlSum, raisons(t.Statut)}.join(QLatin1Char('|'));
    };
    r.Lot = [&](const TLotRetour &l) { e << QStringList{QStringLiteral("lot"), l.OrgnlPmtInfId, raisons(l.Statut)}.join(QLatin1Char('|')); };
    // The lot comes with each transaction, so the line can start with the lot's id. An empty field
    // still keeps its separator: the missing debtor IBAN leaves a final '|'.
    r.Transaction = [&](const TLotRetour &l, const TTransactionRetour &t) {
        e << QStringList{l.OrgnlPmtInfId, t.OrgnlEndToEndId, raisons(t.Statut), t.Montant, t.IbanCreancier, t.IbanDebiteur}.join(QLatin1Char('|'));
    };
    Retour::LitOctets(xml, r, tailleBloc);
    return e;
}

TEST(LectureRetour, EvenementsQuelleQueSoitLaTailleDesBlocs)
{
    // The two versions change both the report's own message name and that of the original it
    // cites: 2009 pairs pain.002.001.03 with pain.001.001.03, 2019 pairs pain.002.001.10 with
    // pain.001.001.09.
    for (int version : {2009, 2019}) {
        TRapportBanque rapport{version,
                               true,
                               QStringLiteral("VIR-1 é"),
                               "3",
                               "30.50",
                               "PART",
                               {{"NARR", {QStringLiteral("Crème & « brûlée »"), QStringLiteral("2")}}},
                               {{"LOT-1", "PART", {}, {{"E2E-é", "RJCT", {{"AC04", {}}, {"AM04", {"x"}}}, "20.50", "FR1420041010050500013M02606"}}},
                                {"LOT-2", "RJCT", {{"MD01", {}}}, {}}}};
        const QByteArray xml = Xml(rapport);
        const QString v = version == 2009 ? QStringLiteral("pain.002.001.03") : QStringLiteral("pain.002.001.10");
        // The header comes first, then each lot ahead of its transactions. LOT-2 has none and so
        // yields a single line. The '&' and the accented letters must come back as they were
        // given.
        const QStringList attendus{v + QStringLiteral("|RAPPORT-1|2024-06-01T08:00:00|VIR-1 é|pain.001.001.0") + (version == 2009 ? QStringLiteral("3") : QStringLiteral("9"))
                                       + QStringLiteral("|3|30.50|PART NARR[Crème & « brûlée »/2]"),
                                   QStringLiteral("lot|LOT-1|PART "), QStringLiteral("LOT-1|E2E-é|RJCT AC04[],AM04[x]|20.50|FR1420041010050500013M02606|"),
                                   QStringLiteral("lot|LOT-2|RJCT MD01[]")};
        // One byte at a time splits every character of two bytes and every tag.
        for (std::size_t taille : {std::size_t(1), std::size_t(3), std::size_t(1) << 16})
            EXPECT_EQ(Evenements(xml, taille), attendus) << version << ' ' << taille;
    }
}

// A status with more reasons than are kept: the first ones, and the count of the others.
TEST(LectureRetour, RaisonsBornees)
{
    QList<TRaison> raisons;
    for (int i = 0; i < 20; ++i)
        raisons << TRaison{QStringLiteral("C%1").arg(i), QList<TTexte>(20, TTexte("t"))};
    const QByteArray xml = Xml(TRapportBanque{2009, true, "M", "", "", "RJCT", raisons, {}});
    TRecepteurRetour r;
    // Copied out of the callback so that the checks can run once the reading is over.
    TStatutRetour statut;
    r.Entete = [&](const TEnteteRetour &t) { statut = t.Statut; };
    Retour::LitOctets(xml, r);
    // An assertion that stops the test, because back() below needs a list that is not empty.
    ASSERT_EQ(statut.Raisons.size(), TStatutRetour::RaisonsMaximales);
    EXPECT_EQ(statut.RaisonsOmises, 20 - TStatutRetour::RaisonsMaximales);
    // Codes run from C0 to C19; ending on C7 means that the first eight were kept, in order, and
    // twelve counted as omitted.
    EXPECT_EQ(statut.Raisons.back().Code, QStringLiteral("C7"));
    // The same limit applies to the texts within one reason: 20 are given here too.
    EXPECT_EQ(static_cast<std::size_t>(statut.Raisons.back().Textes.size()), TStatutRetour::RaisonsMaximales);
}

// Only a final "-R" followed by digits alone counts as a resend number and is incremented; "VIR-R"
// and "VIR-R1A" therefore get a fresh "-R1". When the result would pass 35 characters, the base is
// cut and never the suffix: 32 characters plus "-R9" become 31 plus "-R10".
TEST(IdentifiantRenvoi, SuffixeEtLongueur)
{
    const struct {
        const char *Identifiant;
        const char *Renvoi;
    } cas[] = {
        {"VIR-1", "VIR-1-R1"},
        {"VIR-1-R1", "VIR-1-R2"},
        {"VIR-1-R9", "VIR-1-R10"},
        {"VIR-R", "VIR-R-R1"},
        {"VIR-R1A", "VIR-R1A-R1"},
        {"", "-R1"},
        // 35 characters: the end of the original gives way to the suffix.
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345-R1"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234-R9", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234-R10"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345-R9", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234-R10"},
    };
    for (const auto &c : cas) {
        EXPECT_EQ(IdentifiantRenvoi(c.Identifiant), c.Renvoi) << c.Identifiant;
        EXPECT_LE(IdentifiantRenvoi(c.Identifiant).size(), 35u);
    }
}
} // namespace
