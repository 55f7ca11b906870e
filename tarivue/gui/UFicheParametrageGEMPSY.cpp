#include "UFicheParametrageGEMPSY.h"

#include "ApercuBorne.h"
#include "ApercuEcran.h"
#include "ClientTelnet.h"
#include "CodePage.h"
#include "ConsoleGEMPSY.h"
#include "Erreur.h"
#include "Messages.h"
#include "PortReseau.h"
#include "Nombres.h"
#include "ParametrageGEMPSY.h"
#include "RenduEcran.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

namespace
{
const QString TexteConnecter = QStringLiteral("Connecter");
const QString TexteDeconnecter = QStringLiteral("Déconnecter");
const QString TexteEchecConnexion = QStringLiteral("Une exception est survenue lors de la connexion à la borne -> ");

constexpr int PageTelnet = 1;

// A combo showing no item (a value outside its list, from an edited settings
// file) leaves the field as it was.
void LitCombo(const QComboBox *Combo, std::int32_t &Champ)
{
    if (Combo->currentIndex() >= 0)
        Champ = Combo->currentIndex();
}

QLabel *Libelle(const char *Texte, QWidget *Parent)
{
    return new QLabel(QString::fromUtf8(Texte), Parent);
}
} // namespace

TFicheParametrageGEMPSY::TFicheParametrageGEMPSY(QString FichierParametres, QWidget *Parent)
    : TFicheParametrage(std::move(FichierParametres), Parent), TelNet(new TClientTelnet(this)), DelaiConnexion(TClientTelnet::DelaiConnexionDefaut)
{
    setWindowTitle(QStringLiteral("Paramétrage de la borne GEMPSY"));

    PageControle = new QTabWidget(this);
    TabParametre = new QWidget(PageControle);
    TabConfigurationBorne = new QWidget(PageControle);
    PageControle->addTab(TabParametre, QStringLiteral("Paramétrage"));
    PageControle->addTab(TabConfigurationBorne, QStringLiteral("Configuration de la borne"));
    ConstruitPageParametre();
    ConstruitPageConfiguration();

    BAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
    BAppliquerParametre = new QPushButton(QStringLiteral("Valider"), this);
    BAppliquerParametre->setAutoDefault(false);
    BAnnuler->setAutoDefault(false);
    auto *barre = new QHBoxLayout;
    barre->addStretch();
    barre->addWidget(BAnnuler);
    barre->addWidget(BAppliquerParametre);
    auto *colonne = new QVBoxLayout(this);
    colonne->addWidget(PageControle);
    colonne->addLayout(barre);

    connect(ListeChamps, &QListWidget::currentRowChanged, this, &TFicheParametrageGEMPSY::ListeChampsClick);
    connect(ListeInstructions, &QListWidget::currentRowChanged, this, &TFicheParametrageGEMPSY::ListeInstructionsClick);
    connect(BAppliquerParametre, &QPushButton::clicked, this, &TFicheParametrageGEMPSY::BAppliquerParametreClick);
    connect(BAnnuler, &QPushButton::clicked, this, &TFicheParametrageGEMPSY::BAnnulerClick);
    connect(BConnecter, &QPushButton::clicked, this, &TFicheParametrageGEMPSY::BConnecterClick);
    connect(BExecuterInstruction, &QPushButton::clicked, this, &TFicheParametrageGEMPSY::BExecuterInstructionClick);
    connect(TelNet, &TClientTelnet::DonneesRecues, this, &TFicheParametrageGEMPSY::TelNetDataAvailable);
    connect(TelNet, &TClientTelnet::Deconnexion, this, &TFicheParametrageGEMPSY::MontreDeconnecte);
    connect(TelNet, &TClientTelnet::ConnexionEtablie, this, &TFicheParametrageGEMPSY::MontreConnecte);
    connect(TelNet, &TClientTelnet::DelaiDepasse, this, [this] {
        BConnecter->setEnabled(true);
        Boites::Avertissement(QStringLiteral("Impossible de se connecter !"));
    });
    connect(TelNet, &TClientTelnet::ConnexionImpossible, this, [this](const QString &Raison) {
        BConnecter->setEnabled(true);
        Boites::Avertissement(TexteEchecConnexion + Raison);
    });
    // The tab widget cannot refuse a change: a refused one is undone at once.
    connect(PageControle, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == FPageCourante)
            return;
        if (!PageControlePageChanging(page)) {
            const QSignalBlocker bloqueur(PageControle);
            PageControle->setCurrentIndex(FPageCourante);
            return;
        }
        FPageCourante = page;
    });
}

TFicheParametrageGEMPSY::~TFicheParametrageGEMPSY()
{
    TelNet->disconnect(this);
    TelNet->Deconnecte();
}

void TFicheParametrageGEMPSY::ConstruitPageParametre()
{
    auto *groupe = new QGroupBox(QStringLiteral("Paramètrage controleur de prix"), TabParametre);
    EPortEcoute = new QLineEdit(groupe);
    EPortEmission = new QLineEdit(groupe);
    ListeChamps = new QListWidget(groupe);
    ListeChamps->addItems(ParametrageGEMPSY::Champs());
    // Wide enough for every element's name: the picture beside the controls
    // would otherwise take the room and cut them ("Message Invite").
    ListeChamps->setMinimumWidth(ListeChamps->sizeHintForColumn(0) + 2 * ListeChamps->frameWidth()
                                 + ListeChamps->style()->pixelMetric(QStyle::PM_ScrollBarExtent));

    ComboActif = new QComboBox(groupe);
    ComboActif->addItems(ParametrageGEMPSY::Actifs());
    ComboPolice = new QComboBox(groupe);
    ComboPolice->addItems(ParametrageGEMPSY::Polices());
    ComboTypeAffichage = new QComboBox(groupe);
    ComboTypeAffichage->addItems(ParametrageGEMPSY::TypesAffichage());

    auto *position = new QGroupBox(QStringLiteral("Position"), groupe);
    SpinPositionHorizontal = new QSpinBox(position);
    SpinPositionHorizontal->setRange(1, 20);
    SpinPositionVertical = new QSpinBox(position);
    SpinPositionVertical->setRange(1, 16);
    auto *grillePosition = new QGridLayout(position);
    grillePosition->addWidget(Libelle("Horizontal :", position), 0, 0);
    grillePosition->addWidget(SpinPositionHorizontal, 0, 1);
    grillePosition->addWidget(Libelle("Vertical :", position), 1, 0);
    grillePosition->addWidget(SpinPositionVertical, 1, 1);

    LabelPrefixe = new QLabel(QStringLiteral("Prefixe :"), groupe);
    EPrefixe = new QLineEdit(groupe);
    LabelSuffixe = new QLabel(QStringLiteral("Suffixe :"), groupe);
    ESuffixe = new QLineEdit(groupe);

    auto *element = new QGridLayout;
    element->addWidget(ComboActif, 0, 0, 1, 2);
    element->addWidget(Libelle("Police :", groupe), 1, 0);
    element->addWidget(ComboPolice, 1, 1);
    element->addWidget(Libelle("Type d'affichage : ", groupe), 2, 0);
    element->addWidget(ComboTypeAffichage, 2, 1);
    element->addWidget(position, 3, 0, 1, 2);
    element->addWidget(LabelPrefixe, 4, 0);
    element->addWidget(EPrefixe, 4, 1);
    element->addWidget(LabelSuffixe, 5, 0);
    element->addWidget(ESuffixe, 5, 1);
    element->setRowStretch(6, 1);

    auto *ports = new QGridLayout;
    ports->addWidget(Libelle("Port d'ecoute : ", groupe), 0, 0);
    ports->addWidget(EPortEcoute, 0, 1);
    ports->addWidget(Libelle("Port d'emission : ", groupe), 1, 0);
    ports->addWidget(EPortEmission, 1, 1);

    auto *champs = new QHBoxLayout;
    champs->addWidget(ListeChamps, 1);
    champs->addLayout(element, 2);
    auto *grille = new QVBoxLayout(groupe);
    grille->addLayout(ports);
    grille->addLayout(champs);

    Apercu = new TApercuEcran(QStringLiteral("Orange : texte clignotant. Rouge au bord : texte coupé, hors de l'écran."),
                              TabParametre);
    auto *page = new QHBoxLayout(TabParametre);
    page->addWidget(groupe, 1);
    page->addWidget(Apercu);

    connect(ComboActif, &QComboBox::currentIndexChanged, this, &TFicheParametrageGEMPSY::ElementModifie);
    connect(ComboPolice, &QComboBox::currentIndexChanged, this, &TFicheParametrageGEMPSY::ElementModifie);
    connect(ComboTypeAffichage, &QComboBox::currentIndexChanged, this, &TFicheParametrageGEMPSY::ElementModifie);
    connect(SpinPositionHorizontal, &QSpinBox::valueChanged, this, &TFicheParametrageGEMPSY::ElementModifie);
    connect(SpinPositionVertical, &QSpinBox::valueChanged, this, &TFicheParametrageGEMPSY::ElementModifie);
    connect(EPrefixe, &QLineEdit::textChanged, this, &TFicheParametrageGEMPSY::ElementModifie);
    connect(ESuffixe, &QLineEdit::textChanged, this, &TFicheParametrageGEMPSY::ElementModifie);
    connect(Apercu, &TApercuEcran::SituationChangee, this, &TFicheParametrageGEMPSY::MetAJourApercu);
}

void TFicheParametrageGEMPSY::ElementModifie()
{
    if (FChargement || !FGempsy)
        return;
    if (TElementGEMPSY *element = ParametrageGEMPSY::Element(*FGempsy, IndexEnCours))
        SauveElement(*element);
    MetAJourApercu();
}

void TFicheParametrageGEMPSY::MetAJourApercu()
{
    if (!FGempsy)
        return;
    const std::vector<QByteArray> trames = ApercuBorne::Trames(*FGempsy, Apercu->Situation());
    Apercu->Montre(RenduEcran::ImageDesTrames(*CreeDecodeurGEMPSY(), trames), 1, RenduEcran::ImageDesTrames(*CreeDecodeurGEMPSY(), trames, true));
}

void TFicheParametrageGEMPSY::ConstruitPageConfiguration()
{
    auto *session = new QGroupBox(QStringLiteral("Session"), TabConfigurationBorne);
    EAdresseBorne = new QLineEdit(session);
    EPortTelnet = new QLineEdit(session);
    ENomUtilisateur = new QLineEdit(session);
    EMotDePasse = new QLineEdit(session);
    EMotDePasse->setEchoMode(QLineEdit::Password);
    BConnecter = new QPushButton(TexteConnecter, session);
    BConnecter->setToolTip(QStringLiteral("établir la connexion Telnet avec la borne"));
    BConnecter->setAutoDefault(false);
    auto *grilleSession = new QGridLayout(session);
    grilleSession->addWidget(Libelle("Adresse de la borne : ", session), 0, 0);
    grilleSession->addWidget(EAdresseBorne, 0, 1);
    grilleSession->addWidget(Libelle("Port Telnet :", session), 0, 2);
    grilleSession->addWidget(EPortTelnet, 0, 3);
    grilleSession->addWidget(Libelle("Nom utilisateur :", session), 1, 0);
    grilleSession->addWidget(ENomUtilisateur, 1, 1);
    grilleSession->addWidget(Libelle("Mot de passe :", session), 1, 2);
    grilleSession->addWidget(EMotDePasse, 1, 3);
    grilleSession->addWidget(BConnecter, 0, 4, 2, 1);

    GroupeCommande = new QGroupBox(QStringLiteral("Envoyer une commande"), TabConfigurationBorne);
    ListeInstructions = new QListWidget(GroupeCommande);
    LabelCommande = new QLabel(GroupeCommande);
    ECommande = new QLineEdit(GroupeCommande);
    DescriptifInstruction = new QPlainTextEdit(GroupeCommande);
    DescriptifInstruction->setReadOnly(true);
    BExecuterInstruction = new QPushButton(QStringLiteral("Executer"), GroupeCommande);
    BExecuterInstruction->setToolTip(QStringLiteral("Exécuter l'instruction demandée."));
    BExecuterInstruction->setAutoDefault(false);
    auto *detail = new QVBoxLayout;
    detail->addWidget(LabelCommande);
    detail->addWidget(ECommande);
    detail->addWidget(DescriptifInstruction);
    detail->addWidget(BExecuterInstruction, 0, Qt::AlignRight);
    auto *commande = new QHBoxLayout(GroupeCommande);
    commande->addWidget(ListeInstructions, 1);
    commande->addLayout(detail, 2);

    auto *reponse = new QGroupBox(QStringLiteral("Reponse de la borne"), TabConfigurationBorne);
    ListeReponse = new QPlainTextEdit(reponse);
    ListeReponse->setReadOnly(true);
    ListeReponse->setMaximumBlockCount(ConsoleGEMPSY::LignesConsole);
    ListeReponse->setLineWrapMode(QPlainTextEdit::NoWrap);
    ListeReponse->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ListeReponse->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ListeReponse->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto *grilleReponse = new QVBoxLayout(reponse);
    grilleReponse->addWidget(ListeReponse);

    auto *page = new QVBoxLayout(TabConfigurationBorne);
    page->addWidget(session);
    page->addWidget(GroupeCommande);
    page->addWidget(reponse, 1);
}

bool TFicheParametrageGEMPSY::InitialisationOK()
{
    bool creation = false;
    bool resultat = false;
    try {
        // The settings file is read once, here; a failure shows its reason.
        FGempsy = std::make_unique<TBorneGEMPSY>();
        creation = true;
        FGempsy->ChargeParametre(FichierParametres());
        resultat = true;
        EPortEcoute->setText(QString::number(FGempsy->PortEcoute));
        EPortEmission->setText(QString::number(FGempsy->PortEmission));
        EAdresseBorne->setText(FGempsy->AdresseIP);
        ENomUtilisateur->setText(QStringLiteral("root"));
        EMotDePasse->setText(FGempsy->MotDePasseTelnet);
        EPortTelnet->setText(QStringLiteral("23"));
        PageControle->setCurrentIndex(0);
        IndexEnCours = -1;
        {
            const QSignalBlocker bloqueur(ListeChamps);
            ListeChamps->setCurrentRow(0);
        }
        AlimenteListeInstructions();
        ListeChampsClick();
    } catch (const std::exception &e) {
        Boites::Avertissement(QStringLiteral("Une exception est survenue lors de l'initialisation de la fiche -> ") + MessageDe(e));
        return creation && resultat;
    }
    return resultat;
}

TElementGEMPSY *TFicheParametrageGEMPSY::ElementDeLaListe(int Index) const
{
    return FGempsy ? ParametrageGEMPSY::Element(*FGempsy, Index) : nullptr;
}

void TFicheParametrageGEMPSY::ListeChampsClick()
{
    if (TElementGEMPSY *precedent = ElementDeLaListe(IndexEnCours))
        SauveElement(*precedent);
    IndexEnCours = ListeChamps->currentRow();
    const ParametrageGEMPSY::TLibelles libelles = ParametrageGEMPSY::Libelles(IndexEnCours);
    LabelPrefixe->setText(libelles.Prefixe);
    LabelSuffixe->setText(libelles.Suffixe);
    LabelSuffixe->setVisible(libelles.SuffixeVisible);
    ESuffixe->setVisible(libelles.SuffixeVisible);
    if (const TElementGEMPSY *element = ElementDeLaListe(IndexEnCours))
        ChargeElement(*element);
    MetAJourApercu();
}

void TFicheParametrageGEMPSY::ChargeElement(const TElementGEMPSY &Element)
{
    // The controls' change signals must not store a half-filled element.
    FChargement = true;
    ComboActif->setCurrentIndex(ParametrageGEMPSY::EntreeDeValeur(Element.Actif, ParametrageGEMPSY::Actifs()));
    ComboPolice->setCurrentIndex(ParametrageGEMPSY::EntreeDeValeur(Element.Police, ParametrageGEMPSY::Polices()));
    ComboTypeAffichage->setCurrentIndex(ParametrageGEMPSY::EntreeDeValeur(Element.TypeTexte, ParametrageGEMPSY::TypesAffichage()));
    SpinPositionHorizontal->setValue(Element.PositionH);
    SpinPositionVertical->setValue(Element.PositionV);
    EPrefixe->setText(Element.Prefixe);
    ESuffixe->setText(Element.Suffixe);
    FChargement = false;
}

void TFicheParametrageGEMPSY::SauveElement(TElementGEMPSY &Element) const
{
    LitCombo(ComboActif, Element.Actif);
    LitCombo(ComboPolice, Element.Police);
    LitCombo(ComboTypeAffichage, Element.TypeTexte);
    Element.PositionH = SpinPositionHorizontal->value();
    Element.PositionV = SpinPositionVertical->value();
    Element.Prefixe = EPrefixe->text();
    Element.Suffixe = ESuffixe->text();
}

void TFicheParametrageGEMPSY::BAppliquerParametreClick()
{
    try {
        if (!FGempsy)
            throw EErreur(QStringLiteral("Les paramètres ne sont pas chargés"));
        ListeChampsClick();
        const std::int32_t ecoute = Ports::LitPort(EPortEcoute->text());
        const std::int32_t emission = Ports::LitPort(EPortEmission->text());
        FGempsy->PortEcoute = ecoute;
        FGempsy->PortEmission = emission;
        FGempsy->AdresseIP = EAdresseBorne->text();
        FGempsy->SauveParametre(FichierParametres());
    } catch (const std::exception &e) {
        Boites::Avertissement(QStringLiteral("Une exception est survenue lors de la sauvegarde des paramètres -> ") + MessageDe(e));
        return;
    }
    Boites::Information(QStringLiteral("Sauvegarde effectuée."));
}

void TFicheParametrageGEMPSY::BAnnulerClick()
{
    reject();
}

bool TFicheParametrageGEMPSY::PageControlePageChanging(int NouvellePage)
{
    const bool session = TelNet->EstConnecte() || TelNet->ConnexionEnCours();
    if (FPageCourante == PageTelnet && NouvellePage != PageTelnet && session) {
        Boites::Information(QStringLiteral("Impossible de sortir de la page, veuillez vous déconnecter !"));
        return false;
    }
    return true;
}

void TFicheParametrageGEMPSY::BConnecterClick()
{
    try {
        if (TelNet->ConnexionEnCours())
            return;
        if (TelNet->EstConnecte()) {
            TelNet->Deconnecte();
            MontreDeconnecte();
            return;
        }
        const QString hote = EAdresseBorne->text();
        const quint16 port = Ports::LitPort(EPortTelnet->text());
        ListeReponse->clear();
        // The window stays live while the kiosk answers: "Connecter" waits
        // for the outcome, which comes back as one of the client's signals.
        BConnecter->setEnabled(false);
        TelNet->Connecte(hote, port, DelaiConnexion);
    } catch (const std::exception &e) {
        Boites::Avertissement(TexteEchecConnexion + MessageDe(e));
    }
}

void TFicheParametrageGEMPSY::MontreConnecte()
{
    FSession.Connectee();
    BConnecter->setEnabled(true);
    BConnecter->setText(TexteDeconnecter);
    GroupeCommande->setEnabled(true);
}

void TFicheParametrageGEMPSY::MontreDeconnecte()
{
    FSession.Deconnectee();
    BConnecter->setText(TexteConnecter);
    GroupeCommande->setEnabled(false);
}

void TFicheParametrageGEMPSY::AlimenteListeInstructions()
{
    try {
        const QSignalBlocker bloqueur(ListeInstructions);
        ListeInstructions->clear();
        for (const ConsoleGEMPSY::TInstruction &instruction : ConsoleGEMPSY::Instructions())
            ListeInstructions->addItem(instruction.Nom);
        LabelCommande->setVisible(false);
        ECommande->setVisible(false);
        BExecuterInstruction->setEnabled(false);
    } catch (const std::exception &e) {
        Boites::Avertissement(QStringLiteral("Une exception est survenue lors de l'alimente de la liste d'instructions ->") + MessageDe(e));
    }
}

void TFicheParametrageGEMPSY::ListeInstructionsClick()
{
    LabelCommande->setVisible(false);
    ECommande->setVisible(false);
    DescriptifInstruction->clear();
    BExecuterInstruction->setEnabled(false);
    const int index = ListeInstructions->currentRow();
    const auto &instructions = ConsoleGEMPSY::Instructions();
    if (index < 0 || index >= static_cast<int>(instructions.size()))
        return;
    const ConsoleGEMPSY::TInstruction &instruction = instructions[static_cast<std::size_t>(index)];
    DescriptifInstruction->appendPlainText(instruction.Description);
    BExecuterInstruction->setEnabled(true);
    if (!instruction.LibelleValeur.isEmpty()) {
        ECommande->setText(instruction.ValeurProposee);
        LabelCommande->setText(instruction.LibelleValeur);
        LabelCommande->setVisible(true);
        ECommande->setVisible(true);
    }
}

void TFicheParametrageGEMPSY::BExecuterInstructionClick()
{
    if (!TelNet->EstConnecte())
        return;
    for (const QString &ligne : FSession.Instruction(ListeInstructions->currentRow(), ECommande->text()))
        TelNet->EnvoieLigne(ligne);
}

void TFicheParametrageGEMPSY::TelNetDataAvailable(const QByteArray &Donnees)
{
    const QString texte = CodePage::DepuisOctetsBruts(Donnees);
    // Each chunk starts a new line, whatever the previous one ended with.
    ListeReponse->appendPlainText(ConsoleGEMPSY::TexteAffiche(texte));
    for (const QString &ligne : FSession.Recu(texte, ENomUtilisateur->text(), EMotDePasse->text()))
        TelNet->EnvoieLigne(ligne);
}
