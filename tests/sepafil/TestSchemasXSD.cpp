// Realistic files of both kinds, as Sepafil writes them, validated against the
// official ISO 20022 schemas with xmllint.

#include "FichePrincipale.h"
#include "OutilsSepafil.h"
#include "SourcesSepafil.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <ostream>

using namespace OutilsSepafil;
using namespace SourcesSepafil;

namespace
{
// The schemas' folder: $SEPAFIL_XSD_DIR, else the shared folder beside the clone.
QString DossierSchemas()
{
    QStringList candidats;
    if (!qEnvironmentVariableIsEmpty("SEPAFIL_XSD_DIR"))
        candidats << qEnvironmentVariable("SEPAFIL_XSD_DIR");
    candidats << QStringLiteral(QUILLON_SOURCE_DIR "/../shared/xsd");
    for (const QString &d : candidats)
        if (QFile::exists(d + QStringLiteral("/pain.001.001.03.xsd")) && QFile::exists(d + QStringLiteral("/pain.008.001.02.xsd")))
            return d;
    return QString();
}

struct CasSchema {
    const char *Nom;
    QByteArray Source;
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
    const QString schemas = DossierSchemas();
    if (schemas.isEmpty())
        GTEST_SKIP() << "schémas ISO 20022 introuvables (SEPAFIL_XSD_DIR, " QUILLON_SOURCE_DIR "/../shared/xsd)";
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint introuvable (paquet libxml2-utils)";

    QTemporaryDir dossier;
    const QString source = dossier.filePath(QStringLiteral("source.txt"));
    const QString cible = dossier.filePath(QStringLiteral("cible.xml"));
    Ecrit(source, GetParam().Source);
    TAffichageEnregistre affichage;
    ASSERT_TRUE(LanceTraitement({"-S" + QFile::encodeName(source), "-C" + QFile::encodeName(cible)}, affichage));
    EXPECT_TRUE(affichage.SortieErreur.isEmpty()) << affichage.SortieErreur.join(QLatin1Char('\n')).toStdString();

    std::string erreurs;
    const int code = Execute({xmllint.toStdString(), "--noout", "--schema",
                              (schemas + QLatin1Char('/') + QString::fromLatin1(GetParam().Schema)).toStdString(), cible.toStdString()},
                             {"LC_ALL=C"}, erreurs);
    EXPECT_EQ(code, 0) << erreurs;
}

QByteArray VirementRealiste()
{
    QList<QByteArray> l = EnteteVirement();
    l[3] = "Boulangerie Dupr\xE9 & Fils";
    l[6] = "Boulangerie Dupr\xE9 & Fils";
    l << "FACT-1187|1250.00|BNPAFRPP|Soci\xE9t\xE9 Meuni\xE8re des Farines|" + IbanTiers
      << "FACT-1188|84.5|COBADEFFXXX|M\xFCller Gro\xDFhandel GmbH|DE89370400440532013000"
      << "FACT-1189|312.75|CMCIFRPP|Cr\xE8merie de l'\xC9glise <Nord> \x80|FR8310107001180001234567890";
    return Fichier(l);
}

QByteArray PrelevementRealiste()
{
    QList<QByteArray> l = EntetePrelevement();
    l[3] = "Club de Tennis Les \xC9tangs";
    l << "COTIS-1|45.00|BNPAFRPP|Ma\xEBlle Perrotin & Cie|" + IbanTiers + "|2021-09-01|MANDAT-0001"
      << "COTIS-2|45|COBADEFFXXX|J\xFCrgen Wei\xDF|DE89370400440532013000|2022-01-15|MANDAT-0002"
      << "COTIS-3|22.5|CMCIFRPP|Zo\xE9 \"L\xE9' <Lef\xE8vre>|FR8310107001180001234567890|2023-03-20|MANDAT-0003";
    return Fichier(l, "\n");
}

INSTANTIATE_TEST_SUITE_P(Sepafil, SchemasXSD,
                         testing::Values(CasSchema{"Virement", VirementRealiste(), "pain.001.001.03.xsd"},
                                         CasSchema{"Prelevement", PrelevementRealiste(), "pain.008.001.02.xsd"}),
                         [](const testing::TestParamInfo<CasSchema> &Cas) { return std::string(Cas.param.Nom); });
} // namespace
