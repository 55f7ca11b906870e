#include "UFicheParametrageWINDOWSCE.h"

#include "ApercuBorne.h"
#include "ApercuEcran.h"
#include "Erreur.h"
#include "Messages.h"
#include "ParametrageWINDOWSCE.h"
#include "PortReseau.h"
#include "RenduEcran.h"

#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
using namespace ParametrageWINDOWSCE;

// Where each element's group stands: two columns of three, 389 pixels wide.
struct TPlaceGroupe {
    std::size_t Element; // index in ElementsWINDOWSCE
    const char *Titre;
    int Colonne;
    int Ligne;
};
constexpr std::array<TPlaceGroupe, 6> PlacesGroupes = {{
    {0, "Libellé", 0, 0},
    {1, "Prix", 0, 1},
    {5, "Message invite", 0, 2},
    {3, "Article inconnu", 1, 0},
    {2, "Prix promo", 1, 1},
    {4, "Copyright", 1, 2},
}};
constexpr int LargeurGroupe = 389;
// Margins and spacing that make two columns of groups fill 797 pixels.
constexpr int Marge = 6;
constexpr int Espace = 7;

// A colour value holds red in its low byte. System colours (negative values)
// have no swatch.
QIcon Echantillon(std::int32_t Couleur)
{
    if (Couleur < 0 || Couleur > 0xFFFFFF)
        return QIcon();
    QPixmap pixmap(16, 12);
    pixmap.fill(QColor(Couleur & 0xFF, (Couleur >> 8) & 0xFF, (Couleur >> 16) & 0xFF));
    return QIcon(pixmap);
}

void Remplit(QComboBox *Combo, const TChoix &Choix, bool AvecEchantillons)
{
    Combo->clear();
    for (const TEntree &entree : Choix.Entrees) {
        if (AvecEchantillons)
            Combo->addItem(Echantillon(entree.Valeur), entree.Texte, entree.Valeur);
        else
            Combo->addItem(entree.Texte, entree.Valeur);
    }
    Combo->setCurrentIndex(Choix.Selection);
}

std::int32_t Valeur(const QComboBox *Combo)
{
    return Combo->currentData().toInt();
}

QComboBox *NouvelleListe(QWidget *Parent, const QString &Nom)
{
    auto *combo = new QComboBox(Parent);
    combo->setObjectName(Nom);
    combo->setEditable(false);
    return combo;
}
} // namespace

TFicheParametrageWINDOWSCE::TFicheParametrageWINDOWSCE(QString FichierParametres, QWidget *Parent)
    : TFicheParametrage(std::move(FichierParametres), Parent)
{
    setObjectName(QStringLiteral("FicheParametrageWINDOWSCE"));
    setWindowTitle(QStringLiteral("Paramétrage de la borne WINDOWS CE"));
    resize(797 + 350, 406);

    // The settings on the left, the kiosk's screen on the right.
    auto *cote = new QHBoxLayout(this);
    cote->setContentsMargins(0, 0, Marge, 0);
    auto *principal = new QVBoxLayout();
    cote->addLayout(principal);
    principal->setContentsMargins(Marge, Marge, Marge, Marge);
    principal->setSpacing(Espace);

    auto *cadrePorts = new QGroupBox(QStringLiteral("Paramètrage controleur de prix"), this);
    auto *ports = new QHBoxLayout(cadrePorts);
    EPortEcoute = new QLineEdit(cadrePorts);
    EPortEcoute->setObjectName(QStringLiteral("EPortEcoute"));
    EPortEmission = new QLineEdit(cadrePorts);
    EPortEmission->setObjectName(QStringLiteral("EPortEmission"));
    ports->addWidget(new QLabel(QStringLiteral("Port d'ecoute : "), cadrePorts));
    ports->addWidget(EPortEcoute);
    ports->addWidget(new QLabel(QStringLiteral("Port d'emission : "), cadrePorts));
    ports->addWidget(EPortEmission);
    ports->addStretch();
    principal->addWidget(cadrePorts);

    auto *grille = new QGridLayout();
    grille->setHorizontalSpacing(Espace);
    grille->setVerticalSpacing(Espace);
    for (const TPlaceGroupe &place : PlacesGroupes) {
        const TElementWINDOWSCE &element = ElementsWINDOWSCE.at(place.Element);
        const QString nom = QLatin1String(element.Nom);
        auto *groupe = new QGroupBox(QString::fromUtf8(place.Titre), this);
        groupe->setObjectName(QStringLiteral("Groupe") + nom);
        auto *controles = new QGridLayout(groupe);
        controles->setContentsMargins(Marge, Marge, Marge, Marge);
        controles->setVerticalSpacing(4);

        TGroupe &g = Groupes.at(place.Element);
        g.Element = &element;
        g.ComboPolice = NouvelleListe(groupe, QStringLiteral("Combo") + nom + QStringLiteral("Police"));
        g.ComboTaille = NouvelleListe(groupe, QStringLiteral("Combo") + nom + QStringLiteral("Taille"));
        g.ComboCouleur = NouvelleListe(groupe, QStringLiteral("Combo") + nom + QStringLiteral("Couleur"));
        g.ComboCouleurFond = NouvelleListe(groupe, QStringLiteral("Combo") + nom + QStringLiteral("CouleurFond"));
        g.ComboAlignement = NouvelleListe(groupe, QStringLiteral("Combo") + nom + QStringLiteral("Alignement"));
        controles->addWidget(new QLabel(QStringLiteral("Police :"), groupe), 0, 0);
        controles->addWidget(g.ComboPolice, 0, 1);
        controles->addWidget(new QLabel(QStringLiteral("Taille :"), groupe), 0, 2);
        controles->addWidget(g.ComboTaille, 0, 3);
        controles->addWidget(new QLabel(QStringLiteral("Couleur : "), groupe), 1, 0);
        controles->addWidget(g.ComboCouleur, 1, 1);
        controles->addWidget(new QLabel(QStringLiteral("Couleur du fond : "), groupe), 1, 2);
        controles->addWidget(g.ComboCouleurFond, 1, 3);
        controles->addWidget(new QLabel(QStringLiteral("Alignement :"), groupe), 2, 0);
        controles->addWidget(g.ComboAlignement, 2, 1);
        for (QComboBox *combo : {g.ComboPolice, g.ComboTaille, g.ComboCouleur, g.ComboCouleurFond, g.ComboAlignement})
            connect(combo, &QComboBox::currentIndexChanged, this, &TFicheParametrageWINDOWSCE::ControleModifie);
        if (element.Texte != nullptr) {
            g.ETexte = new QLineEdit(groupe);
            connect(g.ETexte, &QLineEdit::textChanged, this, &TFicheParametrageWINDOWSCE::ControleModifie);
            g.ETexte->setObjectName(QStringLiteral("E") + nom + QStringLiteral("Texte"));
            controles->addWidget(new QLabel(QStringLiteral("Texte :"), groupe), 2, 2);
            controles->addWidget(g.ETexte, 2, 3);
        }
        // 389 pixels with the usual fonts; wider where the platform's font
        // would otherwise cut a caption short.
        groupe->setMinimumWidth(std::max(LargeurGroupe, controles->minimumSize().width()));
        grille->addWidget(groupe, place.Ligne, place.Colonne);
    }
    principal->addLayout(grille);

    auto *boutons = new QHBoxLayout();
    boutons->addStretch();
    BAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
    BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
    BAppliquerParametre = new QPushButton(QStringLiteral("Valider"), this);
    BAppliquerParametre->setObjectName(QStringLiteral("BAppliquerParametre"));
    // Enter in a field must not close the dialog behind the operator's back.
    BAnnuler->setAutoDefault(false);
    BAppliquerParametre->setAutoDefault(false);
    boutons->addWidget(BAnnuler);
    boutons->addWidget(BAppliquerParametre);
    principal->addLayout(boutons);

    Apercu = new TApercuEcran(QStringLiteral("Les éléments s'empilent depuis le haut de l'écran, dans l'ordre où la borne les "
                                             "reçoit. Rouge au bord : texte coupé, hors de l'écran."),
                              this);
    cote->addWidget(Apercu);
    connect(Apercu, &TApercuEcran::SituationChangee, this, &TFicheParametrageWINDOWSCE::MetAJourApercu);

    connect(BAppliquerParametre, &QPushButton::clicked, this, &TFicheParametrageWINDOWSCE::BAppliquerParametreClick);
    connect(BAnnuler, &QPushButton::clicked, this, &TFicheParametrageWINDOWSCE::BAnnulerClick);
}

TFicheParametrageWINDOWSCE::~TFicheParametrageWINDOWSCE() = default;

bool TFicheParametrageWINDOWSCE::InitialisationOK()
{
    bool resultat = false;
    try {
        // The settings file is read once, here; a failure shows its reason.
        WindowsCE = std::make_unique<TBorneWINDOWSCE>();
        WindowsCE->ChargeParametre(FichierParametres());
        resultat = true;
        EPortEcoute->setText(QString::number(WindowsCE->PortEcoute));
        EPortEmission->setText(QString::number(WindowsCE->PortEmission));
        ChargeControles();
    } catch (const std::exception &e) {
        Boites::Avertissement(QStringLiteral("Une exception est survenue lors de l'initialisation de la fiche -> ")
                              + MessageDe(e));
    }
    return resultat;
}

void TFicheParametrageWINDOWSCE::ControleModifie()
{
    if (FChargement || !WindowsCE)
        return;
    SauveControles();
    MetAJourApercu();
}

void TFicheParametrageWINDOWSCE::MetAJourApercu()
{
    if (!WindowsCE)
        return;
    Apercu->Montre(RenduEcran::ImageDesTrames(*CreeDecodeurWINDOWSCE(), ApercuBorne::Trames(*WindowsCE, Apercu->Situation())),
                   FacteurApercu);
}

void TFicheParametrageWINDOWSCE::ChargeControles()
{
    const TBorneWINDOWSCE &borne = *WindowsCE;
    FChargement = true;
    for (const TGroupe &g : Groupes) {
        const TElementWINDOWSCE &element = *g.Element;
        Remplit(g.ComboPolice, ChoixPolice(borne.*element.Police), false);
        Remplit(g.ComboTaille, ChoixTaille(borne.*element.Taille), false);
        Remplit(g.ComboCouleur, ChoixCouleur(borne.*element.Couleur), true);
        Remplit(g.ComboCouleurFond, ChoixCouleur(borne.*element.CouleurFond), true);
        Remplit(g.ComboAlignement, ChoixAlignement(borne.*element.Alignement), false);
        if (g.ETexte != nullptr)
            g.ETexte->setText(borne.*element.Texte);
    }
    FChargement = false;
    MetAJourApercu();
}

void TFicheParametrageWINDOWSCE::SauveControles()
{
    TBorneWINDOWSCE &borne = *WindowsCE;
    for (const TGroupe &g : Groupes) {
        const TElementWINDOWSCE &element = *g.Element;
        borne.*element.Police = Valeur(g.ComboPolice);
        borne.*element.Taille = Valeur(g.ComboTaille);
        borne.*element.Couleur = Valeur(g.ComboCouleur);
        borne.*element.CouleurFond = Valeur(g.ComboCouleurFond);
        borne.*element.Alignement = Valeur(g.ComboAlignement);
        if (g.ETexte != nullptr)
            borne.*element.Texte = g.ETexte->text();
    }
}

void TFicheParametrageWINDOWSCE::BAppliquerParametreClick()
{
    try {
        if (!WindowsCE)
            throw EErreur(QStringLiteral("Les paramètres n'ont pas été chargés"));
        WindowsCE->PortEcoute = Ports::LitPort(EPortEcoute->text());
        WindowsCE->PortEmission = Ports::LitPort(EPortEmission->text());
        SauveControles();
        WindowsCE->SauveParametre(FichierParametres());
        Boites::Information(QStringLiteral("Sauvegarde effectuée."));
    } catch (const std::exception &e) {
        Boites::Avertissement(QStringLiteral("Une exception est survenue lors de la sauvegarde des paramètres -> ")
                              + MessageDe(e));
    }
}

void TFicheParametrageWINDOWSCE::BAnnulerClick()
{
    reject();
}
