// The message windows and the main window, offscreen: texts, colours, which
// buttons show, modal behaviour, and "Traiter" pressed again and again.

#include "AffichageQt.h"
#include "FicheErreur.h"
#include "Convertisseur.h"
#include "FichePrincipaleVue.h"
#include "OutilsSepafil.h"
#include "SourcesSepafil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace OutilsSepafil;
using namespace SourcesSepafil;

namespace
{
// Acts on the modal windows as they appear, one step per window, from the
// event loop of whichever window is open. A step returns false while the
// window it waits for is not the active modal one. Clicks are queued so that
// a step never blocks inside the next modal window. After ten seconds every
// window is closed, so a test can fail but never hang.
class TOperateur
{
public:
    using TEtape = std::function<bool(QWidget *)>;

    explicit TOperateur(std::vector<TEtape> etapes)
        : Etapes(std::move(etapes))
    {
        QObject::connect(&Minuterie, &QTimer::timeout, [this] { Agit(); });
        Minuterie.start(5);
        Duree.start();
    }

    bool Termine() const { return Suivante == Etapes.size(); }

private:
    std::vector<TEtape> Etapes;
    std::size_t Suivante = 0;
    QTimer Minuterie;
    QElapsedTimer Duree;

    void Agit()
    {
        if (Duree.elapsed() > 10000) {
            ADD_FAILURE() << "opérateur bloqué à l'étape " << Suivante;
            Minuterie.stop();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    w->close();
            return;
        }
        QWidget *modale = QApplication::activeModalWidget();
        if (modale && Suivante < Etapes.size() && Etapes[Suivante](modale))
            ++Suivante;
    }
};

void Clique(QPushButton *bouton)
{
    QTimer::singleShot(0, bouton, &QPushButton::click);
}

QColor Fond(const QWidget *w)
{
    return w->palette().color(QPalette::Window);
}

// Lines the message panel shows for its text, by the panel's own font, width
// and wrapping.
int NombreDeLignes(const QLabel *panneau)
{
    const QFontMetrics mesure(panneau->font());
    const QRect rect = mesure.boundingRect(panneau->contentsRect(), static_cast<int>(panneau->alignment()) | Qt::TextWordWrap, panneau->text());
    return rect.height() / mesure.lineSpacing();
}

struct Aspect {
    QString Titre;
    QString Entete;
    QColor CouleurEntete;
    QColor CouleurFond;
};

const Aspect AspectErreur{QStringLiteral("Fenêtre d'erreur"), QStringLiteral("Message d'erreur"), QColor(254, 0, 0), QColor(242, 212, 176)};
const Aspect AspectInformation{QStringLiteral("Fenêtre message"), QStringLiteral("Message d'information"), QColor(203, 249, 204), QColor(212, 240, 242)};

// A step that checks a message window against its look and text, then closes it.
TOperateur::TEtape FenetreMessage(const Aspect &aspect, const QString &texte, int lignes = 0)
{
    return [aspect, texte, lignes](QWidget *w) {
        auto *fiche = qobject_cast<TFFicheErreur *>(w);
        if (!fiche)
            return false;
        EXPECT_TRUE(fiche->isModal());
        EXPECT_EQ(fiche->windowTitle(), aspect.Titre);
        EXPECT_EQ(fiche->PanelEntete->text(), aspect.Entete);
        EXPECT_EQ(Fond(fiche->PanelEntete), aspect.CouleurEntete);
        EXPECT_EQ(Fond(fiche->PanelFond), aspect.CouleurFond);
        EXPECT_EQ(Fond(fiche->PanelMessage), aspect.CouleurFond);
        EXPECT_EQ(fiche->PanelMessage->text(), texte);
        EXPECT_EQ(fiche->PanelMessage->alignment(), Qt::AlignCenter);
        EXPECT_TRUE(fiche->PanelMessage->wordWrap());
        if (lignes > 0) {
            EXPECT_EQ(NombreDeLignes(fiche->PanelMessage), lignes);
        }
        EXPECT_TRUE(fiche->BFermer->isVisible());
        EXPECT_EQ(fiche->BFermer->text(), QStringLiteral("Fermer cette fenêtre"));
        EXPECT_FALSE(fiche->BOui->isVisible());
        EXPECT_FALSE(fiche->BNon->isVisible());
        // Header on top, message in the middle, button at the bottom.
        EXPECT_LT(fiche->PanelEntete->geometry().bottom(), fiche->PanelMessage->geometry().top());
        EXPECT_LT(fiche->PanelMessage->geometry().bottom(), fiche->BFermer->geometry().top());
        Clique(fiche->BFermer);
        return true;
    };
}

TEST(FenetresMessage, ErreurPuisInformation)
{
    const TOperateur operateur({FenetreMessage(AspectErreur, QStringLiteral("Quelque chose a échoué"), 1),
                                FenetreMessage(AspectInformation, QStringLiteral("Le fichier source n'est pas renseigné !\n-SFichierSource"), 2)});
    AfficheErreur(QStringLiteral("Quelque chose a échoué"));
    AfficheInformation(QStringLiteral("Le fichier source n'est pas renseigné !\r-SFichierSource"));
    EXPECT_TRUE(operateur.Termine());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "each window is freed before the routine returns";
}

TEST(FenetresMessage, LongMessageRenvoyeALaLigne)
{
    const QString texte = QStringLiteral("Une exception est survenue dans la fonction [TFFichePrincipale.Virement] ->  ")
        + QStringLiteral("Impossible de créer le fichier \"/un/dossier/qui/n/existe/pas/virements.xml\" : le dossier n'existe pas");
    int lignes = 0;
    const TOperateur operateur({[&](QWidget *w) {
        auto *fiche = qobject_cast<TFFicheErreur *>(w);
        if (!fiche)
            return false;
        lignes = NombreDeLignes(fiche->PanelMessage);
        Clique(fiche->BFermer);
        return true;
    }});
    AfficheErreur(texte);
    EXPECT_TRUE(operateur.Termine());
    EXPECT_GE(lignes, 3);
}

TEST(FenetresMessage, OuiNonEtResultat)
{
    TFFicheErreur fiche;
    EXPECT_FALSE(fiche.Resultat);
    fiche.BOuiClick();
    EXPECT_TRUE(fiche.Resultat);
    fiche.BNonClick();
    EXPECT_FALSE(fiche.Resultat);
    EXPECT_EQ(fiche.BOui->text(), QStringLiteral("OUI"));
    EXPECT_EQ(fiche.BNon->text(), QStringLiteral("NON"));
}

TEST(FenetrePrincipale, TextesCouleursEtBoutons)
{
    TAffichageEnregistre affichage;
    TConvertisseur fiche(affichage);
    TFFichePrincipaleVue vue(fiche);
    EXPECT_EQ(vue.windowTitle(), QStringLiteral("Génération du fichier SEPA"));
    EXPECT_EQ(vue.size(), QSize(532, 274));
    EXPECT_EQ(vue.PanelEntete->text(), QStringLiteral("Génération du fichier SEPA"));
    EXPECT_EQ(Fond(vue.PanelEntete), QColor(203, 249, 204));
    EXPECT_EQ(vue.PanelMessage->text(), QStringLiteral("La génération du fichier SEPA est en cours ..."));
    EXPECT_EQ(Fond(vue.PanelMessage), QColor(212, 240, 242));
    EXPECT_EQ(Fond(vue.PanelFond), QColor(212, 240, 242));
    EXPECT_EQ(vue.Button1->text(), QStringLiteral("Traiter"));
    EXPECT_EQ(vue.Button2->text(), QStringLiteral("Fermer"));
    EXPECT_LT(vue.Button1->geometry().left(), vue.Button2->geometry().left());
    EXPECT_TRUE(vue.windowFlags() & Qt::Window) << "its own taskbar button";
}

// The whole dialog run with the real windows: "Traiter" twice (a success,
// then a failure after the source changed), then "Fermer".
TEST(FenetrePrincipale, TraiterRepetableJusquAFermer)
{
    QTemporaryDir dossier;
    const QString source = dossier.filePath(QStringLiteral("source.txt"));
    const QString cible = dossier.filePath(QStringLiteral("cible.xml"));
    Ecrit(source, Virement({LigneVirement("10.5")}));
    const QString termine = QStringLiteral("Traitement terminé.");

    TFFichePrincipaleVue *vueVue = nullptr;
    const TOperateur operateur({
        [&](QWidget *w) {
            vueVue = qobject_cast<TFFichePrincipaleVue *>(w);
            if (!vueVue)
                return false;
            EXPECT_TRUE(vueVue->isModal());
            Clique(vueVue->Button1);
            return true;
        },
        // After a success, what was written.
        FenetreMessage(AspectInformation,
                       termine + QStringLiteral("\n\nVirements SEPA, version 2009 (pain.001.001.03)\n1 transaction(s), montant total 10.50 EUR\n"
                                                "Date d'exécution demandée : 2024-06-03")),
        [&](QWidget *w) {
            if (!qobject_cast<TFFichePrincipaleVue *>(w))
                return false;
            EXPECT_TRUE(Lit(cible).contains("<CtrlSum>10.50</CtrlSum>"));
            Ecrit(source, Virement({LigneVirement("12,50")}));
            Clique(vueVue->Button1);
            return true;
        },
        FenetreMessage(AspectErreur, QStringLiteral("Une exception est survenue dans la fonction [TFFichePrincipale.Virement] ->  1 erreur(s) dans le fichier source : aucun fichier écrit\n"
                                                    "ligne 10, champ 2 (montant) : montant écrit avec une virgule : écrire 12.50, avec un point pour les décimales : « 12,50 »")),
        FenetreMessage(AspectInformation, termine),
        [&](QWidget *w) {
            auto *vue = qobject_cast<TFFichePrincipaleVue *>(w);
            if (!vue)
                return false;
            // The window's own texts never change.
            EXPECT_EQ(vue->PanelMessage->text(), QStringLiteral("La génération du fichier SEPA est en cours ..."));
            Clique(vue->Button2);
            return true;
        },
    });
    TAffichageQt affichage;
    EXPECT_FALSE(LanceTraitement({"-D", "-S" + QFile::encodeName(source), "-C" + QFile::encodeName(cible)}, affichage));
    EXPECT_TRUE(operateur.Termine());
    EXPECT_TRUE(Lit(cible).contains("<CtrlSum>10.50</CtrlSum>")) << "the failed run left the file whole";
}

TEST(FenetrePrincipale, NomManquantEnDialogue)
{
    const TOperateur operateur({FenetreMessage(AspectInformation, QStringLiteral("Le fichier cible n'est pas renseigné !\n-CFichierCible"), 2)});
    TAffichageQt affichage;
    EXPECT_FALSE(LanceTraitement({"-d", "-Ssource.txt"}, affichage));
    EXPECT_TRUE(operateur.Termine());
}
} // namespace
