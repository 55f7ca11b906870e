#pragma once

#include "FicheParametrage.h"
#include "ConsoleGEMPSY.h"
#include "gempsy/__BORNE_GEMPSY.h"

#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TClientTelnet;
class TApercuEcran;

// "Paramétrage de la borne GEMPSY": the ports and the ten display elements of
// the GEMPSY kiosk on the first page, a Telnet console to the kiosk on the
// second. Works on a driver of its own, so that what it saves takes effect at
// the next start of the controller.
class TFicheParametrageGEMPSY final : public TFicheParametrage
{
    Q_OBJECT
public:
    explicit TFicheParametrageGEMPSY(QString FichierParametres, QWidget *Parent = nullptr);
    ~TFicheParametrageGEMPSY() override;

    bool InitialisationOK() override;

    // Event handlers, public so that tests drive them.
    void ListeChampsClick();
    void BAppliquerParametreClick();
    void BAnnulerClick();
    // True when the page may change from the current one to `NouvellePage`.
    bool PageControlePageChanging(int NouvellePage);
    void BConnecterClick();
    void ListeInstructionsClick();
    void BExecuterInstructionClick();
    void TelNetDataAvailable(const QByteArray &Donnees);

    // The settings being edited; null until InitialisationOK.
    TBorneGEMPSY *Gempsy() const { return FGempsy.get(); }
    TClientTelnet *TelNet;
    int IndexEnCours = -1;

    QTabWidget *PageControle;
    QWidget *TabParametre;
    QWidget *TabConfigurationBorne;
    QLineEdit *EPortEcoute;
    QLineEdit *EPortEmission;
    QListWidget *ListeChamps;
    QComboBox *ComboActif;
    QComboBox *ComboPolice;
    QComboBox *ComboTypeAffichage;
    QSpinBox *SpinPositionHorizontal;
    QSpinBox *SpinPositionVertical;
    QLabel *LabelPrefixe;
    QLineEdit *EPrefixe;
    QLabel *LabelSuffixe;
    QLineEdit *ESuffixe;
    QLineEdit *EAdresseBorne;
    QLineEdit *EPortTelnet;
    QLineEdit *ENomUtilisateur;
    QLineEdit *EMotDePasse;
    QPushButton *BConnecter;
    QGroupBox *GroupeCommande;
    QListWidget *ListeInstructions;
    QLabel *LabelCommande;
    QLineEdit *ECommande;
    QPlainTextEdit *DescriptifInstruction;
    QPushButton *BExecuterInstruction;
    QPlainTextEdit *ListeReponse;
    QPushButton *BAnnuler;
    QPushButton *BAppliquerParametre;
    // The kiosk's screen with the layout being edited, redrawn at every change.
    TApercuEcran *Apercu;

    // How long "Connecter" waits for the kiosk, in ms.
    int DelaiConnexion;

private:
    void AlimenteListeInstructions();
    void ChargeElement(const TElementGEMPSY &Element);
    void SauveElement(TElementGEMPSY &Element) const;
    TElementGEMPSY *ElementDeLaListe(int Index) const;
    void MontreConnecte();
    void MontreDeconnecte();
    void ConstruitPageParametre();
    // A control of the element changed: the element takes its values and the
    // picture is drawn again.
    void ElementModifie();
    void MetAJourApercu();
    void ConstruitPageConfiguration();

    std::unique_ptr<TBorneGEMPSY> FGempsy;
    int FPageCourante = 0;
    // The automatic login answers the kiosk only until the operator sends a
    // first instruction: afterwards "login" or "Password" in a reply (a
    // variable's value echoed back) must not send the credentials to the
    // kiosk's shell, where they would be echoed on screen.
    TSessionGEMPSY FSession;
    // Set while the element controls are being filled from an element.
    bool FChargement = false;
};
