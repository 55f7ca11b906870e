// The screen library finds a model's decoder by the code of the drivers' table
// of models, which itself names no decoder: the two tables must agree.

#include "Decodage.h"
#include "Modeles.h"

#include <gtest/gtest.h>

namespace
{
TEST(DecodeurDuModele, ChaqueModeleDuTableauASonDecodeur)
{
    for (const TModeleBorne &modele : ModelesBornes())
        EXPECT_NE(DecodeurDuModele(modele.Code), nullptr) << modele.Code.toStdString();
}

TEST(DecodeurDuModele, ChaqueCodeDonneLeDecodeurDeSonModele)
{
    const auto gempsy = DecodeurDuModele(u"gempsy");
    const auto windowsce = DecodeurDuModele(u"windowsce");
    const auto scantech = DecodeurDuModele(u"scantech");
    ASSERT_TRUE(gempsy && windowsce && scantech);
    EXPECT_NE(dynamic_cast<TDecodeurGEMPSY *>(gempsy.get()), nullptr);
    EXPECT_NE(dynamic_cast<TDecodeurWINDOWSCE *>(windowsce.get()), nullptr);
    EXPECT_FALSE(AUnEcran(*scantech)) << "SCANTECH has no screen layout";
}

TEST(DecodeurDuModele, CodeInconnuSansDecodeur)
{
    for (const QString &code : {QString(), QStringLiteral("GEMPSY"), QStringLiteral(" gempsy"), QStringLiteral("gempsy\t"),
                                QStringLiteral("Windows CE"), QStringLiteral("0"), QStringLiteral("gemps")})
        EXPECT_EQ(DecodeurDuModele(code), nullptr) << code.toStdString();
}
} // namespace
