// The picture tarivue-simulateur saves of what a kiosk shows, against the
// real controller, is the one the settings dialog draws for the same
// settings and article: one case per model with a screen layout, each with
// settings away from the factory ones.

#include "ApercuBorne.h"
#include "Installation.h"
#include "Decodage.h"
#include "RenduEcran.h"
#include "gempsy/__BORNE_GEMPSY.h"
#include "windowsce/__BORNE_WINDOWSCE.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
struct TCasImage {
    const char *Nom;
    TModeleE2E Modele;
    QString Simulateur; // the model's code for tarivue-simulateur and the model table
    TClesE2E Cles;
    // The frames the settings dialog draws, its driver given the same
    // settings as the keys above.
    std::function<std::vector<QByteArray>()> TramesDuParametrage;
};

void PrintTo(const TCasImage &Cas, std::ostream *Flux)
{
    *Flux << Cas.Nom;
}

class ImageEcranE2E : public ::testing::TestWithParam<TCasImage>
{
};

TEST_P(ImageEcranE2E, LeSimulateurEnregistreLEcranQueMontreLeParametrage)
{
    const TCasImage &cas = GetParam();
    const ApercuBorne::TArticleExemple article = ApercuBorne::ArticleExemple(ApercuBorne::TSituation::Article);
    // No kiosk of the test: the simulator binds the sending port.
    TBancEssai banc(TOptionsBanc()
                        .Modele(cas.Modele)
                        .Cles(cas.Cles)
                        .Articles({{QStringLiteral("1470000000017"), {}, article.Libelle, article.PVTTC, {}, {}, {}}})
                        .SansBorne());
    ASSERT_TRUE(banc.Demarre());
    banc.LiberePortEmission();

    QString sortie;
    const QImage image = ImageSimulateur(cas.Simulateur, QStringLiteral("1470000000017"), banc.PortEcoute(), banc.PortEmission(), sortie);
    ASSERT_FALSE(image.isNull()) << sortie.toStdString();
    const QImage attendue = RenduEcran::ImageDesTrames(*DecodeurDuModele(cas.Simulateur), cas.TramesDuParametrage());
    ASSERT_FALSE(attendue.isNull());
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), attendue.convertToFormat(QImage::Format_RGB32)) << sortie.toStdString();
    EXPECT_EQ(banc.Tarivue.Arrete(), 0);
}

const TCasImage Cas[] = {
    {
        "GEMPSY",
        TModeleE2E::GEMPSY,
        QStringLiteral("gempsy"),
        {
            {QStringLiteral("LIBELLE POLICE GEMPSY"), QStringLiteral("1")},
            {QStringLiteral("PRIX TYPE TEXT GEMPSY"), QStringLiteral("2")},
            {QStringLiteral("COPYRIGHT POSITION VERTICAL GEMPSY"), QStringLiteral("16")},
        },
        [] {
            TBorneGEMPSY parametrage;
            parametrage.Libelle.Police = 1;
            parametrage.Prix.TypeTexte = 2;
            parametrage.Copyright.PositionV = 16; // half of it below the screen's edge
            return ApercuBorne::Trames(parametrage, ApercuBorne::TSituation::Article);
        },
    },
    {
        "WINDOWSCE",
        TModeleE2E::WINDOWSCE,
        QStringLiteral("windowsce"),
        {
            {QStringLiteral("LIBELLE COULEUR FOND WINDOWSCE"), QStringLiteral("8388608")},
            {QStringLiteral("LIBELLE COULEUR WINDOWSCE"), QStringLiteral("16777215")},
            {QStringLiteral("PRIX TAILLE POLICE WINDOWSCE"), QStringLiteral("13")},
            {QStringLiteral("PRIX ALIGNEMENT WINDOWSCE"), QStringLiteral("2")},
            {QStringLiteral("COPYRIGHT TEXTE WINDOWSCE"), QStringLiteral("Quillon")},
        },
        [] {
            TBorneWINDOWSCE parametrage;
            parametrage.LibelleCouleurFond = 8388608;
            parametrage.LibelleCouleur = 16777215;
            parametrage.PrixTaille = 13;
            parametrage.PrixAlignement = 2;
            parametrage.CopyrightTexte = QStringLiteral("Quillon");
            return ApercuBorne::Trames(parametrage, ApercuBorne::TSituation::Article);
        },
    },
};

INSTANTIATE_TEST_SUITE_P(Modeles, ImageEcranE2E, ::testing::ValuesIn(Cas), NomDuCas());
} // namespace
