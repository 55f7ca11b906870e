// The history: time-stamped lines, the last 500 kept for a view attached
// late, the copy on standard error, and the bytes of the network made
// readable.

#include "HorlogeFixe.h"
#include "Historique.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{
TEST(Historique, LignesHorodateesEt500AuPlus)
{
    const THorlogeFixe horloge(QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7)));
    THistorique historique;
    QStringList lignes;
    int vidages = 0;
    QObject::connect(&historique, &THistorique::LigneAjoutee, [&](const QString &l) { lignes << l; });
    QObject::connect(&historique, &THistorique::Videe, [&] {
        lignes.clear();
        ++vidages;
    });
    historique.Ajoute(QStringLiteral("Activation UDP OK Port ecoute = 9000"));
    EXPECT_EQ(lignes, QStringList{QStringLiteral("[01/03/2024 09:05:07]\tActivation UDP OK Port ecoute = 9000")});

    for (int i = 2; i <= 500; ++i)
        historique.Ajoute(QString::number(i));
    EXPECT_EQ(lignes.size(), 500);
    EXPECT_EQ(historique.Lignes(), lignes); // kept for a view attached later
    EXPECT_EQ(vidages, 0);
    historique.Ajoute(QStringLiteral("501"));
    EXPECT_EQ(vidages, 1);
    EXPECT_TRUE(lignes.isEmpty()); // the 501st line went too
    EXPECT_TRUE(historique.Lignes().isEmpty());
    historique.Ajoute(QStringLiteral("suivante"));
    EXPECT_EQ(lignes, QStringList{QStringLiteral("[01/03/2024 09:05:07]\tsuivante")});
    EXPECT_EQ(historique.Lignes(), lignes);
}

TEST(Historique, CopieSurLaSortieDErreur)
{
    const THorlogeFixe horloge(QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7)));
    THistorique historique;
    CopieVersErreurStandard(historique);
    ::testing::internal::CaptureStderr();
    historique.Ajoute(QStringLiteral("Trame recu -> é"));
    const std::string sortie = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(sortie, "[01/03/2024 09:05:07]\tTrame recu -> \xC3\xA9\n");
}

TEST(TexteLisible, CaracteresDeControleNommesOuEnHexadecimal)
{
    const std::pair<QString, QString> cas[] = {
        {QStringLiteral("1414260000013"), QStringLiteral("1414260000013")},
        // clang-format off
        {QStringLiteral("A\x1B" "B\rC\nD\tE"), QStringLiteral("A<ESC>B<CR>C<LF>D<TAB>E")},
        // clang-format on
        {QString(QChar(0)) + QStringLiteral("\x03\x1F\x7F"), QStringLiteral("<00><03><1F><7F>")},
        {QString(QChar(0x9B)) + QChar(0x85) + QChar(0xA0) + QChar(0xE9) + QStringLiteral("<>"),
         QStringLiteral("<9B><85>") + QChar(0xA0) + QChar(0xE9) + QStringLiteral("<>")},
    };
    for (const auto &[texte, lisible] : cas)
        EXPECT_EQ(TexteLisible(texte), lisible) << lisible.toStdString();
}
} // namespace
