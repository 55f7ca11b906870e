#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class TConvertisseur;

// Sepafil's main window of dialog mode: a fixed notice, "Traiter" to run the
// conversion (as often as wanted) and "Fermer". Its texts never change; every
// outcome is told by the message windows.
class TFFichePrincipaleVue : public QDialog
{
    Q_OBJECT

public:
    explicit TFFichePrincipaleVue(TConvertisseur &convertisseur, QWidget *parent = nullptr);

    QFrame *cxGroupBox1;
    QFrame *PanelFond;
    QLabel *PanelEntete;
    QLabel *PanelMessage;
    QPushButton *Button1; // "Traiter"
    QPushButton *Button2; // "Fermer"

public Q_SLOTS:
    void Button1Click();
    void Button2Click();

private:
    TConvertisseur &Convertisseur;
};
