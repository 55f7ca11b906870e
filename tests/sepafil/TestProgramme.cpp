// The real executable, on a machine without any display: exit codes, the
// target file, and what reaches standard error.

#include "OutilsSepafil.h"
#include "SourcesSepafil.h"

#include <gtest/gtest.h>

using namespace OutilsSepafil;
using namespace SourcesSepafil;

namespace
{
class Programme : public testing::Test
{
protected:
    QTemporaryDir Dossier;
    const std::string Sepafil = QUILLON_BIN_DIR "/sepafil";
    std::string Erreurs;

    int Lance(const std::vector<std::string> &parametres)
    {
        std::vector<std::string> arguments{Sepafil};
        arguments.insert(arguments.end(), parametres.begin(), parametres.end());
        return Execute(arguments, EnvironnementSansAffichage(), Erreurs);
    }

    std::string Chemin(const char *nom) const { return QFile::encodeName(Dossier.filePath(QString::fromUtf8(nom))).toStdString(); }
};

TEST_F(Programme, ConversionSilencieuseSansAffichage)
{
    Ecrit(QString::fromStdString(Chemin("paiements été.txt")), Virement({LigneVirement("10.5")}));
    EXPECT_EQ(Lance({"-S" + Chemin("paiements été.txt"), "-C" + Chemin("virements été.xml")}), 0);
    EXPECT_EQ(Erreurs, "");
    EXPECT_TRUE(Lit(QString::fromStdString(Chemin("virements été.xml"))).contains("<CtrlSum>10.50</CtrlSum>"));
}

TEST_F(Programme, EchecsAvecCodeUnEtSansFichier)
{
    EXPECT_EQ(Lance({}), 1);
    EXPECT_EQ(Erreurs, "");

    EXPECT_EQ(Lance({"-S" + Chemin("absent.txt"), "-C" + Chemin("cible.xml")}), 1);
    EXPECT_NE(Erreurs.find("[TFFichePrincipale.Run] -> Impossible d'ouvrir le fichier"), std::string::npos) << Erreurs;

    Ecrit(QString::fromStdString(Chemin("source.txt")), Prelevement({LignePrelevement("12,50")}));
    EXPECT_EQ(Lance({"-S" + Chemin("source.txt"), "-C" + Chemin("cible.xml")}), 1);
    EXPECT_EQ(Erreurs, "Une Exception est survenue dans la fonction [TFFichePrincipale.Prelevement] -> ligne 11, montant : '12,50' n'est pas une valeur en virgule flottante correcte\n");
    EXPECT_EQ(Contenu(Dossier.path()), QStringList{QStringLiteral("source.txt")});
}

TEST_F(Programme, AvertissementsSansChangerLeResultat)
{
    Ecrit(QString::fromStdString(Chemin("source.txt")), Virement({"E2E|10.00|BNPAFRPP|Creancier|FR1420041010050500013M02607"}));
    EXPECT_EQ(Lance({"-S" + Chemin("source.txt"), "-C" + Chemin("cible.xml")}), 0);
    EXPECT_EQ(Erreurs, "Avertissement : ligne 10, champ 5 (IBAN du créancier) : IBAN dont la clé de contrôle est fausse : « FR1420041010050500013M02607 »\n");
}

// Dialog mode needs a display; without one it says so and ends at once.
TEST_F(Programme, ModeDialogueSansAffichage)
{
    Ecrit(QString::fromStdString(Chemin("source.txt")), Virement({LigneVirement("1.00")}));
    EXPECT_EQ(Lance({"-D", "-S" + Chemin("source.txt"), "-C" + Chemin("cible.xml")}), 1);
    EXPECT_EQ(Erreurs, "Le mode dialogue (-D) demande un affichage graphique visible, et aucun n'est disponible.\n");
    EXPECT_EQ(Lance({"-D", "-S" + Chemin("source.txt")}), 1);
    EXPECT_EQ(Erreurs, "Le fichier cible n'est pas renseigné !\n-CFichierCible\n");
    EXPECT_EQ(Contenu(Dossier.path()), QStringList{QStringLiteral("source.txt")});
}
} // namespace
