// The GEMPSY driver through the fake main window: every frame and every pause
// of a scan, of an article not found and of the idle invitation.

#include "ContexteFactice.h"
#include "gempsy/__BORNE_GEMPSY.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace
{
using E = TContexteFactice::Evenement;

// A text-line frame: the six header bytes then the characters.
QString Ligne(char Mode, char Police, char Rangee, char Colonne, char Lignes, char Largeur, const QString &Texte)
{
    return QString(QLatin1Char(Mode)) + QLatin1Char(Police) + QLatin1Char(Rangee) + QLatin1Char(Colonne) + QLatin1Char(Lignes)
        + QLatin1Char(Largeur) + Texte;
}

// An element always shown, at a place, in a font and a mode.
TElementGEMPSY Element(std::int32_t Police, std::int32_t TypeTexte, std::int32_t PositionH, std::int32_t PositionV)
{
    TElementGEMPSY element;
    element.Actif = 1;
    element.Police = Police;
    element.TypeTexte = TypeTexte;
    element.PositionH = PositionH;
    element.PositionV = PositionV;
    return element;
}

// The same in the small font, normal text, column 1.
QString Petite(char Rangee, const QString &Texte)
{
    return Ligne('\x1B', '1', Rangee, '0', '8', 'D', Texte);
}

const QString Etoiles = QStringLiteral("********************");
const QString Soulignes = QStringLiteral("____________________");
const QString Libelle25 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY");

// Day 45000 is 2023-03-15; the clock stands at noon that day.
constexpr TDateTime Jour = 45000;
constexpr TDateTime Maintenant = Jour + 0.5;

// The settings file is looked for in a folder of the test's own, empty unless
// a test writes one.
class BorneGEMPSY : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dossier.isValid());
        DataModule.Chemin_Application = Dossier.path();
        Horloge::Remplace([] { return DateHeure::VersQDateTime(Maintenant); });
        ASSERT_TRUE(Contexte.Initialise(Borne, DataModule.FichierParametresBorne()));
        Contexte.Articles[QStringLiteral("1400000000011")] = {Libelle25, 12.5, 0, 0, 0};
        Contexte.Articles[QStringLiteral("1400000000028")] = {Libelle25, 12.5, Jour - 1, Jour + 1, 9.99};
    }

    void TearDown() override
    {
        Horloge::Remplace({});
    }

    // The frames and pauses of a scan, without those of the clear screen and
    // of the maker line that frame every answer.
    std::vector<E> Corps() const
    {
        const std::vector<E> &journal = Contexte.Journal;
        if (journal.size() < 4)
            return {};
        return {journal.begin() + 2, journal.end() - 2};
    }

    QTemporaryDir Dossier;
    TDM DataModule;
    TContexteFactice Contexte;
    TBorneGEMPSY Borne;
};

const E Effacement[] = {TContexteFactice::T(QStringLiteral("\x1F")), TContexteFactice::P(400)};
const E Copyright[] = {TContexteFactice::T(Petite('>', QStringLiteral("ZEPHIR LAB 2008"))), TContexteFactice::P(40)};

std::vector<E> Suite(std::initializer_list<QString> Trames)
{
    std::vector<E> suite;
    for (const QString &trame : Trames) {
        suite.push_back(TContexteFactice::T(trame));
        suite.push_back(TContexteFactice::P(40));
    }
    return suite;
}
} // namespace

TEST_F(BorneGEMPSY, InvitationAvecLesReglagesDUsine)
{
    Contexte.Invite(Borne);

    std::vector<E> attendu(std::begin(Effacement), std::end(Effacement));
    for (const E &e : Suite({Petite('6', QStringLiteral("***BORNE  DE PRIX***")), Petite('8', QStringLiteral("****CODE  BARRE*****"))}))
        attendu.push_back(e);
    attendu.insert(attendu.end(), std::begin(Copyright), std::end(Copyright));
    EXPECT_EQ(Contexte.Journal, attendu);
}

TEST_F(BorneGEMPSY, ArticleInconnuAfficheSesDeuxLignesEtRemplitLeLibelle)
{
    Contexte.Analyse(Borne, QStringLiteral("123\tX"));

    std::vector<E> attendu(std::begin(Effacement), std::end(Effacement));
    for (const E &e : Suite({Petite('6', QStringLiteral("*  ARTICLE INCONNU *")), Petite('8', Etoiles)}))
        attendu.push_back(e);
    attendu.insert(attendu.end(), std::begin(Copyright), std::end(Copyright));
    EXPECT_EQ(Contexte.Journal, attendu);
    EXPECT_EQ(Contexte.CodesRecherches, QStringList{QStringLiteral("123")});
    // Clearing the display fields empties the code field too.
    EXPECT_TRUE(Contexte.ECodeProduit.isEmpty());
    EXPECT_EQ(Contexte.ELibelleProduit, QStringLiteral("*  ARTICLE INCONNU * ********************"));
    EXPECT_TRUE(Contexte.EPrixProduit.isEmpty());
}

TEST_F(BorneGEMPSY, ArticleHorsPromotion)
{
    Contexte.Analyse(Borne, QStringLiteral("1400000000011"));

    EXPECT_EQ(Corps(), Suite({Petite('0', Libelle25.left(20)), Petite('2', QStringLiteral("UVWXY")), Petite('4', Soulignes), Ligne('\x1B', '2', '6', '0', '5', '?', QStringLiteral("12.50Eur")), Petite('9', Soulignes)}));
    EXPECT_EQ(Contexte.Journal.front(), Effacement[0]);
    EXPECT_EQ(Contexte.Journal[Contexte.Journal.size() - 2], Copyright[0]);
    EXPECT_EQ(Contexte.ECodeProduit, QStringLiteral("1400000000011"));
    EXPECT_EQ(Contexte.ELibelleProduit, Libelle25);
    EXPECT_EQ(Contexte.EPrixProduit, QStringLiteral("12.50Eur"));
    EXPECT_TRUE(Contexte.EPrixPromo.isEmpty());
}

TEST_F(BorneGEMPSY, ArticleEnPromotion)
{
    Contexte.Analyse(Borne, QStringLiteral("1400000000028"));

    EXPECT_EQ(Corps(), Suite({Petite('0', Libelle25.left(20)), Petite('2', QStringLiteral("UVWXY")), Ligne('\x20', '1', '5', '0', '8', 'D', Etoiles), Ligne('\x20', '2', '6', '0', '5', '?', QStringLiteral("Promo:9.99Eur")), Ligne('\x20', '1', ':', '0', '8', 'D', Etoiles)}));
    EXPECT_EQ(Contexte.EPrixProduit, QStringLiteral("12.50Eur"));
    EXPECT_EQ(Contexte.EPrixPromo, QStringLiteral("Promo:9.99Eur"));
}

TEST_F(BorneGEMPSY, BornesDePromotionInstantsTousDeuxInclus)
{
    struct Cas {
        TDateTime Du, Au;
        bool EnPromo;
    };
    const Cas cas[] = {
        {0, 0, false},                  // no dates: never
        {Jour, Jour, false},            // ends at midnight today, it is noon
        {Maintenant, Maintenant, true}, // both bounds are inclusive
        {Jour + 0.75, Jour + 1, false}, // starts this evening
        {Jour - 10, Maintenant, true},  // ends now
    };
    for (const Cas &c : cas) {
        Contexte.Articles[QStringLiteral("1")] = {QStringLiteral("L"), 2, c.Du, c.Au, 1};
        Contexte.Journal.clear();
        Contexte.Analyse(Borne, QStringLiteral("1"));
        EXPECT_EQ(Contexte.EPrixPromo.isEmpty(), !c.EnPromo) << c.Du << " " << c.Au;
        EXPECT_EQ(Contexte.Trames().contains(Ligne('\x1B', '2', '6', '0', '5', '?', QStringLiteral("2.00Eur"))), !c.EnPromo);
    }
}

TEST_F(BorneGEMPSY, PrixADeuxDecimalesEtPrixPromoSansZeroDeTete)
{
    Contexte.Articles[QStringLiteral("1")] = {QStringLiteral("L"), 0.5, Jour, Jour + 1, 0.5};
    Contexte.Analyse(Borne, QStringLiteral("1"));
    EXPECT_EQ(Contexte.EPrixProduit, QStringLiteral("0.50Eur"));
    EXPECT_EQ(Contexte.EPrixPromo, QStringLiteral("Promo:.50Eur"));

    Contexte.Articles[QStringLiteral("2")] = {QStringLiteral("L"), 1234.567, Jour, Jour + 1, 1000};
    Contexte.Analyse(Borne, QStringLiteral("2"));
    EXPECT_EQ(Contexte.EPrixProduit, QStringLiteral("1234.57Eur"));
    EXPECT_EQ(Contexte.EPrixPromo, QStringLiteral("Promo:1000.00Eur"));
}

TEST_F(BorneGEMPSY, LibellePlieEtNettoyeAvantDEtreCoupeEnLignes)
{
    // "Œ" becomes two letters: the label is cut after folding, so no line
    // grows past the 20 characters of the font. A TAB and an ESC read from
    // the database become spaces: they would be commands on the kiosk.
    Contexte.Articles[QStringLiteral("1")] = {QStringLiteral("ŒUFS ÉLEVÉS EN PLEIN\tAIR\x1B"), 1, 0, 0, 0};
    Contexte.Analyse(Borne, QStringLiteral("1"));
    const QStringList trames = Contexte.Trames();
    EXPECT_TRUE(trames.contains(Petite('0', QStringLiteral("OEUFS ELEVES EN PLEI"))));
    EXPECT_TRUE(trames.contains(Petite('2', QStringLiteral("N AIR "))));
}

TEST_F(BorneGEMPSY, CodeFaitDesChiffresDuPremierMotAvantTabulation)
{
    struct Cas {
        QString Trame;
        QString Code;
    };
    const Cas cas[] = {
        {QStringLiteral("12A34\tplus loin"), QStringLiteral("1234")},
        {QStringLiteral("\t1234"), QString()},
        {QStringLiteral("ABC"), QString()},
        {QStringLiteral("é12 3"), QStringLiteral("123")},
        {QStringLiteral("148638133393"), QStringLiteral("1486381333934")},  // 12 digits: check digit added
        {QStringLiteral("1486381333935"), QStringLiteral("1486381333935")}, // 13 digits: as received
        {QStringLiteral("15085074"), QStringLiteral("15085074")},           // 8 digits: as received
        {QStringLiteral("14863813339\x0D"), QStringLiteral("14863813339")},
        {QString(300, QLatin1Char('7')), QString(255, QLatin1Char('7'))}, // a word is at most 255 characters
    };
    for (const Cas &c : cas) {
        EXPECT_EQ(Borne.CodeProduit(c.Trame, Contexte), c.Code) << c.Trame.toStdString();
    }

    Contexte.Analyse(Borne, QStringLiteral("\tX"));
    EXPECT_EQ(Contexte.CodesRecherches, QStringList{QString()}) << "an empty code is looked up like any other";
}

TEST_F(BorneGEMPSY, TexteCoupeALaPlaceLaisseeParLaColonne)
{
    const QString texte45 = QStringLiteral("0123456789ABCDEFGHIJabcdefghijKLMNOPQRSTuvwxy");
    TElementGEMPSY element = Element(0, 0, 1, 1);
    Contexte.Enregistre([&](TProgrammeReponse &Reponse) { Borne.AfficheTexte(texte45, element, Reponse); });
    EXPECT_EQ(Contexte.Journal, Suite({Petite('0', texte45.mid(0, 20)), Petite('2', texte45.mid(20, 20)), Petite('4', texte45.mid(40))}));

    Contexte.Journal.clear();
    element.PositionH = 20;
    Contexte.Enregistre([&](TProgrammeReponse &Reponse) { Borne.AfficheTexte(QStringLiteral("ABC"), element, Reponse); });
    EXPECT_EQ(Contexte.Journal, Suite({Ligne('\x1B', '1', '0', 'C', '8', 'D', QStringLiteral("A")), Ligne('\x1B', '1', '2', 'C', '8', 'D', QStringLiteral("B")), Ligne('\x1B', '1', '4', 'C', '8', 'D', QStringLiteral("C"))}));

    Contexte.Journal.clear();
    Contexte.Enregistre([&](TProgrammeReponse &Reponse) { Borne.AfficheTexte(QString(), element, Reponse); });
    EXPECT_TRUE(Contexte.Journal.empty()) << "an empty text sends nothing and takes no pause";
}

TEST_F(BorneGEMPSY, OctetsDePoliceEtDeModeDeChaquePolice)
{
    struct Cas {
        std::int32_t Police, TypeTexte;
        QString Trames;
    };
    // A text two characters longer than the room left at column 2, from row
    // 2: two lines, the second one row step lower.
    const Cas cas[] = {
        // clang-format off
        {0, 0, QStringLiteral("\x1B" "111" "8D" "%1|" "\x1B" "131" "8D" "%2")},
        {1, 1, QStringLiteral("\x20" "211" "5?" "%1|" "\x20" "241" "5?" "%2")},
        {2, 2, QStringLiteral("\x21" "311" "4:" "%1|" "\x21" "351" "4:" "%2")},
        {3, 0, QStringLiteral("\x1B" "711" "2:" "%1|" "\x1B" "791" "2:" "%2")},
        // clang-format on
        // Values only an edited settings file can hold: the small font, normal text.
        // clang-format off
        {4, 3, QStringLiteral("\x1B" "111" "8D" "%1|" "\x1B" "131" "8D" "%2")},
        {-1, -1, QStringLiteral("\x1B" "111" "8D" "%1|" "\x1B" "131" "8D" "%2")},
        // clang-format on
    };
    for (const Cas &c : cas) {
        const TPoliceGEMPSY police = TrameGEMPSY::Police(c.Police);
        const QString place(police.CaracteresParLigne - 1, QLatin1Char('x'));
        const TElementGEMPSY element = Element(c.Police, c.TypeTexte, 2, 2);
        const QStringList trames = TrameGEMPSY::LignesTexte(place + QStringLiteral("yz"), element);
        EXPECT_EQ(trames.join(QLatin1Char('|')), c.Trames.arg(place, QStringLiteral("yz"))) << c.Police;
    }
}

TEST_F(BorneGEMPSY, ColonneHorsDeLaLigneDeLaPoliceNEnvoieRienEtNeBloqueJamais)
{
    struct Cas {
        std::int32_t Police, PositionH;
        int Trames;
    };
    const Cas cas[] = {
        {0, 20, 11},
        {0, 21, 0},
        {1, 15, 11},
        {1, 16, 0},
        {2, 10, 11},
        {2, 11, 0},
        {3, 20, 0},
        {0, 0, 0},
        {0, -5, 0},
        {0, 2147483647, 0},
    };
    for (const Cas &c : cas) {
        Contexte.Journal.clear();
        const TElementGEMPSY element = Element(c.Police, 0, c.PositionH, 1);
        Contexte.Enregistre([&](TProgrammeReponse &Reponse) { Borne.AfficheTexte(QStringLiteral("0123456789A"), element, Reponse); });
        EXPECT_EQ(static_cast<int>(Contexte.Trames().size()), c.Trames) << c.Police << " " << c.PositionH;
        EXPECT_EQ(Contexte.Journal.size(), 2 * Contexte.Trames().size());
        for (const QString &trame : Contexte.Trames())
            EXPECT_EQ(trame.size(), 7);
    }
}

TEST_F(BorneGEMPSY, ElementActifSelonLaPromotion)
{
    struct Cas {
        std::int32_t Actif;
        bool HorsPromo, EnPromo;
    };
    const Cas cas[] = {{0, false, false}, {1, true, true}, {2, true, false}, {3, false, true}, {4, false, false}, {-1, false, false}};
    for (const Cas &c : cas) {
        EXPECT_EQ(ElementActif(c.Actif, false), c.HorsPromo) << c.Actif;
        EXPECT_EQ(ElementActif(c.Actif, true), c.EnPromo) << c.Actif;
    }
}

TEST_F(BorneGEMPSY, ElementsSurUneMemeRangeeDansLOrdreFixe)
{
    // Everything on row 3, always shown: label, price, promotional price,
    // then the four texts, whatever order the rows would suggest.
    for (TElementGEMPSY *e : {&Borne.Texte4, &Borne.Texte1, &Borne.PrixPromo, &Borne.Prix, &Borne.Libelle, &Borne.Texte3, &Borne.Texte2}) {
        e->PositionV = 3;
        e->Actif = 1;
        e->TypeTexte = 0;
        e->Police = 0;
    }
    Borne.Texte1.Prefixe = QStringLiteral("T1");
    Borne.Texte2.Prefixe = QStringLiteral("T2");
    Borne.Texte3.Prefixe = QStringLiteral("T3");
    Borne.Texte4.Prefixe = QStringLiteral("T4");
    Borne.Libelle.Prefixe = QStringLiteral("<");
    Borne.Libelle.Suffixe = QStringLiteral(">");
    Borne.Texte2.PositionV = 2; // an earlier row goes first

    Contexte.Analyse(Borne, QStringLiteral("1400000000028"));
    QStringList textes;
    for (const QString &trame : Contexte.Trames().mid(1))
        textes << trame.mid(6);
    EXPECT_EQ(textes, (QStringList{QStringLiteral("T2"), QStringLiteral("<ABCDEFGHIJKLMNOPQRS"), QStringLiteral("TUVWXY>"), QStringLiteral("12.50Eur"), QStringLiteral("Promo:9.99Eur"), QStringLiteral("T1"), QStringLiteral("T3"), QStringLiteral("T4"), QStringLiteral("ZEPHIR LAB 2008")}));
}

TEST_F(BorneGEMPSY, ElementHorsDesRangees1A16JamaisAffiche)
{
    Borne.PrixPromo.PositionV = 0;
    Borne.Libelle.PositionV = 17;
    Contexte.Analyse(Borne, QStringLiteral("1400000000028"));
    EXPECT_TRUE(Contexte.EPrixPromo.isEmpty()) << "the promotional price is only composed on its turn";
    EXPECT_EQ(Contexte.ELibelleProduit, Libelle25);
    for (const QString &trame : Contexte.Trames()) {
        EXPECT_FALSE(trame.contains(QStringLiteral("Promo:")));
        EXPECT_FALSE(trame.contains(QStringLiteral("ABCDE")));
    }
}

TEST_F(BorneGEMPSY, ActifDeLInvitationDuTexteInconnuEtDeLaLigneDuFabricant)
{
    // The article-not-found text shows only for 1, but always fills the field.
    Borne.Inconnu.Actif = 2;
    Contexte.Analyse(Borne, QStringLiteral("9"));
    EXPECT_EQ(Contexte.Journal, (std::vector<E>{Effacement[0], Effacement[1], Copyright[0], Copyright[1]}));
    EXPECT_EQ(Contexte.ELibelleProduit, QStringLiteral("*  ARTICLE INCONNU * ********************"));

    // The invitation and the maker line show for any value above 0.
    Contexte.Journal.clear();
    Borne.Invite.Actif = 3;
    Borne.Copyright.Actif = 2;
    Contexte.Invite(Borne);
    EXPECT_EQ(Contexte.Trames().size(), 4);

    // Without invitation the maker line is still sent, without clearing the screen.
    Contexte.Journal.clear();
    Borne.Invite.Actif = 0;
    Contexte.Invite(Borne);
    EXPECT_EQ(Contexte.Journal, std::vector<E>(std::begin(Copyright), std::end(Copyright)));

    Contexte.Journal.clear();
    Borne.Copyright.Actif = 0;
    Contexte.Invite(Borne);
    EXPECT_TRUE(Contexte.Journal.empty());
}

TEST_F(BorneGEMPSY, ErreurDeBaseSortDAnalyseTrameApresLEffacement)
{
    Contexte.ErreurBase = QStringLiteral("base illisible");
    EXPECT_THROW(Contexte.Analyse(Borne, QStringLiteral("1")), EErreur);
    EXPECT_EQ(Contexte.Journal, std::vector<E>(std::begin(Effacement), std::end(Effacement)));
    EXPECT_TRUE(Contexte.Historique.isEmpty());
}
