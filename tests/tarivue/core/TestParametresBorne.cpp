// The settings machinery the drivers share: where the file comes from, the
// unreadable file, and the three loops over a table of keys.

#include "SondeFichierIni.h"
#include "Erreur.h"
#include "FichierIni.h"
#include "ParametresBorne.h"
#include "UDataModule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

namespace
{
// A driver in miniature: a field of its own and one inside a member, as the
// GEMPSY elements are.
struct TPartie {
    std::int32_t Nombre = 0;
    QString Mot;
};
struct TPiloteEssai {
    std::int32_t Port = 0;
    QString Adresse;
    TPartie Partie;
};

using P = TPiloteEssai;
const std::array<ParametresBorne::TParametre<P>, 4> Lignes = {{
    ParametresBorne::Entier<P, &P::Port>(QStringLiteral("PORT ESSAI"), 1234),
    ParametresBorne::Texte<P, &P::Adresse>(QStringLiteral("ADRESSE ESSAI"), QStringLiteral("192.0.2.1")),
    ParametresBorne::Entier<P, &P::Partie, &TPartie::Nombre>(QStringLiteral("PARTIE NOMBRE ESSAI"), 7),
    ParametresBorne::Texte<P, &P::Partie, &TPartie::Mot>(QStringLiteral("PARTIE MOT ESSAI")),
}};
const std::span<const ParametresBorne::TParametre<P>> Table(Lignes);

class ParametresBorneEssai : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Dossier.isValid()); }

    QString Fichier() const { return Dossier.filePath(QStringLiteral("Quillon_Borne.ini")); }

    void Ecrit(const QByteArray &Contenu) const
    {
        QFile fichier(Fichier());
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write(Contenu);
    }

    QTemporaryDir Dossier;
};
} // namespace

TEST_F(ParametresBorneEssai, ChaqueCleAtteintSonChampMemeUnNiveauPlusBas)
{
    P pilote;
    ParametresBorne::MetDefauts(Table, pilote);
    EXPECT_EQ(pilote.Port, 1234);
    EXPECT_EQ(pilote.Adresse, QStringLiteral("192.0.2.1"));
    EXPECT_EQ(pilote.Partie.Nombre, 7);
    EXPECT_EQ(pilote.Partie.Mot, QString());

    // An integer that does not parse is named, never replaced by the default.
    Ecrit("[borne prix]\r\nport essai=4000\r\nPARTIE NOMBRE ESSAI=12O4\r\n");
    try {
        ParametresBorne::Lit(ParametresBorne::Ouvre(Fichier()), Table, pilote);
        ADD_FAILURE() << "accepté";
    } catch (const EErreur &e) {
        EXPECT_TRUE(e.Message.startsWith(QStringLiteral("Le paramètre \"PARTIE NOMBRE ESSAI\" vaut \"12O4\" dans \"%1\", ligne 3 : ").arg(Fichier())))
            << e.Message.toStdString();
    }

    Ecrit("[AUTRE]\r\nPORT ESSAI=1\r\n[borne prix]\r\nport essai=4000\r\nPARTIE NOMBRE ESSAI=8\r\nPARTIE MOT ESSAI= mot \r\n");
    ParametresBorne::Lit(ParametresBorne::Ouvre(Fichier()), Table, pilote);
    EXPECT_EQ(pilote.Port, 4000);
    EXPECT_EQ(pilote.Adresse, QStringLiteral("192.0.2.1")) << "a missing key gives its default";
    EXPECT_EQ(pilote.Partie.Nombre, 8);
    EXPECT_EQ(pilote.Partie.Mot, QStringLiteral("mot"));

    pilote.Partie.Nombre = -3;
    TFichierIni ini = ParametresBorne::Ouvre(Fichier());
    ParametresBorne::Ecrit(ini, Table, pilote);
    ini.Enregistre();
    QFile fichier(Fichier());
    ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
    // Existing keys stay where they are, new ones follow in table order.
    EXPECT_EQ(fichier.readAll(), QByteArray("[AUTRE]\r\nPORT ESSAI=1\r\n\r\n[borne prix]\r\nport essai=4000\r\n"
                                            "PARTIE NOMBRE ESSAI=-3\r\nPARTIE MOT ESSAI=mot\r\nADRESSE ESSAI=192.0.2.1\r\n\r\n"));
}

TEST_F(ParametresBorneEssai, LeFichierDoitEtreIndiqueEtLisible)
{
    // No file given: an error that says which file, never the working folder.
    try {
        ParametresBorne::Ouvre(QString());
        FAIL() << "no error without a file";
    } catch (const EErreur &e) {
        EXPECT_EQ(e.Message, QStringLiteral("Le fichier de paramètres des bornes \"Quillon_Borne.ini\" n'est pas indiqué"));
    }
    TDM sansDossier;
    EXPECT_THROW(sansDossier.FichierParametresBorne(), EErreur);

    // A missing file is an empty one: every key takes its default.
    EXPECT_FALSE(TSondeFichierIni::ExisteCle(ParametresBorne::Ouvre(Fichier()), ParametresBorne::Section, QStringLiteral("PORT ESSAI")));

    // A file that exists but cannot be read: an error naming it.
    ASSERT_TRUE(QDir().mkpath(Fichier()));
    try {
        ParametresBorne::Ouvre(Fichier());
        FAIL() << "an unreadable file read as empty";
    } catch (const EErreur &e) {
        EXPECT_TRUE(e.Message.contains(Fichier())) << e.what();
    }
}
