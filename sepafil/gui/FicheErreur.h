#pragma once

#include <QColor>
#include <QDialog>

class QLabel;
class QPushButton;
class QFrame;

// A colour as the windows' settings give it: blue x 65536 + green x 256 + red.
QColor CouleurBGR(int valeur);

// The message window, designed in its error look (red header on a light
// orange ground); AfficheInformation restyles it as a notice.
class TFFicheErreur : public QDialog
{
    Q_OBJECT

public:
    explicit TFFicheErreur(QWidget *parent = nullptr);

    QFrame *PanelFond;
    QLabel *PanelEntete;
    QLabel *PanelMessage;
    QPushButton *BFermer;
    QPushButton *BOui;
    QPushButton *BNon;

    // The answer of "OUI" (true) or "NON" (false); both buttons are hidden by
    // the two routines below, so nothing reads it.
    bool Resultat = false;

    // The message, a carriage return starting a new line.
    void MetMessage(const QString &texte);

    static void Colore(QWidget *panneau, int couleur);

public Q_SLOTS:
    void BFermerClick();
    void BOuiClick();
    void BNonClick();
};

// Modal message windows; each returns once the operator has closed it.
void AfficheErreur(const QString &texte);
void AfficheInformation(const QString &texte);
