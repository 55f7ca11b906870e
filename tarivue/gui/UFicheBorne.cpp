#include "UFicheBorne.h"

#include "Erreur.h"
#include "FabriqueFiches.h"
#include "FicheParametrage.h"
#include "Messages.h"
#include "UDataModule.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{
const QString TexteDemarrer = QStringLiteral("Démarrer le contrôleur de prix");
const QString TexteArreter = QStringLiteral("Arrêter le contrôleur de prix");

QLineEdit *ChampLecture(QWidget *parent)
{
    auto *champ = new QLineEdit(parent);
    champ->setReadOnly(true);
    QFont police(QStringLiteral("Times New Roman"));
    police.setPixelSize(16);
    champ->setFont(police);
    return champ;
}
} // namespace

TFicheBorne::TFicheBorne(TApplicationTarivue &Application, QWidget *Parent)
    : QWidget(Parent), FApplication(Application), FControleur(Application.Controleur())
{
    setWindowTitle(QStringLiteral("Contrôleur de borne"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    auto *titre = new QLabel(QStringLiteral("QUILLON CONTRÔLE DE PRIX"), this);
    titre->setAlignment(Qt::AlignCenter);
    titre->setFrameStyle(QFrame::Panel | QFrame::Raised);
    QFont policeTitre(QStringLiteral("Times New Roman"));
    policeTitre.setPixelSize(19);
    policeTitre.setBold(true);
    titre->setFont(policeTitre);

    ECodeProduit = ChampLecture(this);
    ELibelleProduit = ChampLecture(this);
    EPrixProduit = ChampLecture(this);
    EPrixPromo = ChampLecture(this);
    auto *article = new QGridLayout;
    article->addWidget(new QLabel(QStringLiteral("Code :"), this), 0, 0);
    article->addWidget(ECodeProduit, 0, 1);
    article->addWidget(new QLabel(QStringLiteral("Libellé : "), this), 1, 0);
    article->addWidget(ELibelleProduit, 1, 1);
    article->addWidget(new QLabel(QStringLiteral("Prix :"), this), 2, 0);
    article->addWidget(EPrixProduit, 2, 1);
    article->addWidget(new QLabel(QStringLiteral("Prix promo :"), this), 3, 0);
    article->addWidget(EPrixPromo, 3, 1);

    BDemarrerControleur = new QPushButton(TexteDemarrer, this);

    GroupeConfiguration = new QGroupBox(QStringLiteral("Configuration "), this);
    ComboTypeDeRecherche = new QComboBox(GroupeConfiguration);
    ComboTypeDeRecherche->addItems({QStringLiteral("Recherche stricte par code EAN"),
                                    QStringLiteral("Recherche stricte par code interne"),
                                    QStringLiteral("Recherche par code EAN puis par code interne"),
                                    QStringLiteral("Recherche par code interne puis par code EAN")});
    ComboTypeDeBorne = new QComboBox(GroupeConfiguration);
    for (const TModeleBorne &modele : FControleur.Configuration().Modeles)
        ComboTypeDeBorne->addItem(modele.Nom, modele.Valeur);
    BProprietesBorne = new QPushButton(QStringLiteral("Propriétés"), GroupeConfiguration);
    BAppliquer = new QPushButton(QStringLiteral("Appliquer"), GroupeConfiguration);
    auto *configuration = new QGridLayout(GroupeConfiguration);
    configuration->addWidget(new QLabel(QStringLiteral("Recherche produit :"), GroupeConfiguration), 0, 0);
    configuration->addWidget(ComboTypeDeRecherche, 0, 1, 1, 2);
    configuration->addWidget(new QLabel(QStringLiteral("Type de borne :"), GroupeConfiguration), 1, 0);
    configuration->addWidget(ComboTypeDeBorne, 1, 1, 1, 2);
    configuration->addWidget(BProprietesBorne, 2, 1);
    configuration->addWidget(BAppliquer, 2, 2);

    auto *groupeHistorique = new QGroupBox(QStringLiteral("Historique des opérations"), this);
    ListeHistorique = new QPlainTextEdit(groupeHistorique);
    ListeHistorique->setReadOnly(true);
    ListeHistorique->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *historique = new QVBoxLayout(groupeHistorique);
    historique->addWidget(ListeHistorique);

    auto *groupeBornes = new QGroupBox(QStringLiteral("Bornes"), this);
    TableBornes = new QTableWidget(0, 5, groupeBornes);
    TableBornes->setHorizontalHeaderLabels({QStringLiteral("Adresse"), QStringLiteral("Dernier code"),
                                            QStringLiteral("Dernière activité"), QStringLiteral("Réponses"), QStringLiteral("État")});
    TableBornes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableBornes->setSelectionMode(QAbstractItemView::NoSelection);
    TableBornes->verticalHeader()->setVisible(false);
    TableBornes->horizontalHeader()->setStretchLastSection(true);
    TableBornes->setMinimumHeight(90);
    auto *bornes = new QVBoxLayout(groupeBornes);
    bornes->addWidget(TableBornes);

    auto *groupeCodes = new QGroupBox(QStringLiteral("Derniers codes inconnus"), this);
    ListeCodesInconnus = new QListWidget(groupeCodes);
    ListeCodesInconnus->setSelectionMode(QAbstractItemView::NoSelection);
    ListeCodesInconnus->setMinimumHeight(70);
    auto *codes = new QVBoxLayout(groupeCodes);
    codes->addWidget(ListeCodesInconnus);

    auto *colonne = new QVBoxLayout(this);
    colonne->addWidget(titre);
    colonne->addLayout(article);
    colonne->addWidget(BDemarrerControleur);
    colonne->addWidget(GroupeConfiguration);
    colonne->addWidget(groupeBornes);
    colonne->addWidget(groupeCodes);
    colonne->addWidget(groupeHistorique);
    // 700 pixels high, to fit a 768-pixel screen with its task bar: the
    // three lists share what the fields and buttons leave, down to their
    // minimum heights.
    setFixedSize(QSize(560, 700).expandedTo(minimumSizeHint()));

    // The popup menu is offered on the window's empty parts.
    PopupMenu = new QMenu(this);
    MDemarrerControleurPrix = PopupMenu->addAction(TexteDemarrer);
    MQuitterControleur = PopupMenu->addAction(QStringLiteral("Quitter le contrôleur de prix"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { PopupMenu->popup(mapToGlobal(p)); });
    connect(MDemarrerControleurPrix, &QAction::triggered, this, &TFicheBorne::BDemarrerControleurClick);
    connect(MQuitterControleur, &QAction::triggered, this, &QWidget::close);

    JvTrayIcon = new QSystemTrayIcon(this);

    connect(BDemarrerControleur, &QPushButton::clicked, this, &TFicheBorne::BDemarrerControleurClick);
    connect(BAppliquer, &QPushButton::clicked, this, &TFicheBorne::BAppliquerClick);
    connect(BProprietesBorne, &QPushButton::clicked, this, &TFicheBorne::BProprietesBorneClick);
    connect(ComboTypeDeRecherche, &QComboBox::currentIndexChanged, this, [this] { BAppliquer->setEnabled(true); });
    connect(ComboTypeDeBorne, &QComboBox::currentIndexChanged, this, [this] { BAppliquer->setEnabled(true); });

    for (const QString &ligne : FControleur.Historique().Lignes())
        ListeHistorique->appendPlainText(ligne);
    connect(&FControleur.Historique(), &THistorique::LigneAjoutee, ListeHistorique,
            [this](const QString &Ligne) { ListeHistorique->appendPlainText(Ligne); });
    connect(&FControleur.Historique(), &THistorique::Videe, ListeHistorique, &QPlainTextEdit::clear);
    connect(&FControleur, &TControleurBorne::ChampsVisuModifies, this, &TFicheBorne::MetAJourChampsVisu);
    connect(&FControleur, &TControleurBorne::EtatModifie, this, &TFicheBorne::MetAJourEtat);
    connect(&FControleur, &TControleurBorne::ParametresRecharges, this, &TFicheBorne::MetAJourConfiguration);
    // Many kiosks may be heard from each second: the table follows at most
    // five times a second.
    ISourceTemps &temps = FApplication.Temps();
    FRafraichissementBornes = temps.CreeMinuterie([this] { MetAJourBornes(); });
    // The unknown codes are read back from their file: once a second at most.
    FRafraichissementCodes = temps.CreeMinuterie([this] { MetAJourCodesInconnus(); });
    connect(&FControleur, &TControleurBorne::BornesModifiees, this, [this, &temps] {
        const std::int64_t maintenant = temps.MaintenantNs();
        if (!FRafraichissementBornes->EstArmee())
            FRafraichissementBornes->Arme(maintenant + RafraichissementBornesMs * Minuterie::NsParMs);
        if (!FRafraichissementCodes->EstArmee())
            FRafraichissementCodes->Arme(maintenant + RafraichissementCodesMs * Minuterie::NsParMs);
    });
    connect(&FControleur, &TControleurBorne::EtatModifie, this, [this] {
        FCodesVus = nullptr;
        MetAJourCodesInconnus();
    });

    // SIGTERM and SIGINT close the window as a confirmed close would.
    connect(&FApplication, &TApplicationTarivue::ArretDemande, this, &TFicheBorne::FermeSansQuestion);

    MetAJourConfiguration();
    GroupeConfiguration->setVisible(FControleur.Configuration().ModeExpert);
    setWindowTitle(windowTitle() + QStringLiteral(" [SQLite]"));
    const TChampsAffiches &champs = FApplication.ChampsAffiches();
    ECodeProduit->setText(champs.CodeProduit);
    ELibelleProduit->setText(champs.LibelleProduit);
    EPrixProduit->setText(champs.PrixProduit);
    EPrixPromo->setText(champs.PrixPromo);
    MetAJourEtat();
    MetAJourBornes();
    MetAJourCodesInconnus();
}

TFicheBorne::~TFicheBorne() = default;

void TFicheBorne::MetAJourConfiguration()
{
    ComboTypeDeRecherche->setCurrentIndex(FControleur.Configuration().TypeDeRecherche < ComboTypeDeRecherche->count() ? FControleur.Configuration().TypeDeRecherche : -1);
    ComboTypeDeBorne->setCurrentIndex(ComboTypeDeBorne->findData(FControleur.Configuration().TypeDeBorne));
    BAppliquer->setEnabled(false);
}

std::uint8_t TFicheBorne::TypeDeBorneChoisi() const
{
    const int index = ComboTypeDeBorne->currentIndex();
    return index < 0 ? TConfigurationTarivue::ValeurRefusee : static_cast<std::uint8_t>(ComboTypeDeBorne->itemData(index).toUInt());
}

void TFicheBorne::BDemarrerControleurClick()
{
    FControleur.BasculeControleur();
}

void TFicheBorne::BAppliquerClick()
{
    // Refused, the choices stay on screen and "Appliquer" stays enabled.
    try {
        FControleur.Appliquer(TypeDeBorneChoisi(),
                              static_cast<std::uint8_t>(ComboTypeDeRecherche->currentIndex()));
        BAppliquer->setEnabled(false);
    } catch (const std::exception &e) {
        Boites::Avertissement(MessageDe(e));
    }
}

void TFicheBorne::BProprietesBorneClick()
{
    try {
        FControleur.Configuration().TypeDeBorne = TypeDeBorneChoisi();
        FControleur.Configuration().EcritParametres(FApplication.DataModule().FichierParametresBorne());
        std::unique_ptr<TFicheParametrage> fiche =
            CreeFicheParametrage(ModeleDeValeur(FControleur.Configuration().Modeles, FControleur.Configuration().TypeDeBorne),
                                 FApplication.DataModule().FichierParametresBorne(), this);
        if (fiche && fiche->InitialisationOK())
            fiche->exec();
    } catch (const std::exception &e) {
        Boites::Avertissement(QStringLiteral("Une exception est survenue lors de l'initialisation de la fenêtre -> ") + MessageDe(e));
    }
}

void TFicheBorne::Affiche()
{
    if (!FControleur.Configuration().ModeIcone)
        show();
}

void TFicheBorne::FermeSansQuestion()
{
    FSansQuestion = true;
    close();
}

void TFicheBorne::closeEvent(QCloseEvent *Event)
{
    if (!FSansQuestion && !Boites::Question(QStringLiteral("Voulez vous vraiment arrêter le contrôleur et sortir de l'application ?"))) {
        Event->ignore();
        return;
    }
    FControleur.Quitte(QStringLiteral("fermeture de la fenêtre"));
    Event->accept();
}

void TFicheBorne::MetAJourEtat()
{
    const bool actif = FControleur.EstActif();
    BDemarrerControleur->setText(actif ? TexteArreter : TexteDemarrer);
    MDemarrerControleurPrix->setText(BDemarrerControleur->text());
    GroupeConfiguration->setEnabled(!actif);
}

void TFicheBorne::MetAJourChampsVisu(const TChampsVisu &Champs)
{
    // A field the answer left alone keeps what it shows.
    const auto affiche = [](QLineEdit *Champ, const std::optional<QString> &Texte) {
        if (Texte)
            Champ->setText(*Texte);
    };
    affiche(ECodeProduit, Champs.CodeProduit);
    affiche(ELibelleProduit, Champs.LibelleProduit);
    affiche(EPrixProduit, Champs.PrixProduit);
    affiche(EPrixPromo, Champs.PrixPromo);
}

void TFicheBorne::MetAJourCodesInconnus()
{
    TCodesInconnus *codes = FControleur.CodesInconnus();
    // Stopped, the list shown stays.
    if (codes == nullptr || (codes == FCodesVus && codes->Enregistres() == FEnregistresVus))
        return;
    FCodesVus = codes;
    FEnregistresVus = codes->Enregistres();
    ListeCodesInconnus->clear();
    for (const TCodeInconnu &code : codes->Derniers(NombreCodesInconnus))
        ListeCodesInconnus->addItem(QStringLiteral("%1 : %2 scan(s), dernier le %3")
                                        .arg(code.Code)
                                        .arg(code.Nombre)
                                        .arg(code.Dernier.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))));
}

void TFicheBorne::MetAJourBornes()
{
    const std::vector<TResumeBorne> bornes = FControleur.Bornes();
    TableBornes->setRowCount(static_cast<int>(bornes.size()));
    int ligne = 0;
    for (const TResumeBorne &borne : bornes) {
        const QString textes[] = {borne.Adresse, borne.DernierCode,
                                  borne.DerniereActivite.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                                  QString::number(borne.Reponses),
                                  borne.Silencieuse ? QStringLiteral("silencieuse") : QStringLiteral("active")};
        for (int colonne = 0; colonne < 5; ++colonne) {
            QTableWidgetItem *cellule = TableBornes->item(ligne, colonne);
            if (cellule == nullptr) {
                cellule = new QTableWidgetItem;
                TableBornes->setItem(ligne, colonne, cellule);
            }
            cellule->setText(textes[colonne]);
        }
        ++ligne;
    }
}
