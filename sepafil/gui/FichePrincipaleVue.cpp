#include "FichePrincipaleVue.h"

#include "FicheErreur.h"
#include "Convertisseur.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace
{
QFont Police(int pixels, bool gras)
{
    QFont police(QStringLiteral("Tahoma"));
    police.setPixelSize(pixels);
    police.setBold(gras);
    return police;
}
} // namespace

TFFichePrincipaleVue::TFFichePrincipaleVue(TConvertisseur &convertisseur, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      Convertisseur(convertisseur)
{
    setWindowTitle(QStringLiteral("Génération du fichier SEPA"));
    setFont(Police(11, false));
    setFixedSize(532, 274);

    cxGroupBox1 = new QFrame(this);
    cxGroupBox1->setObjectName(QStringLiteral("cxGroupBox1"));
    cxGroupBox1->setGeometry(0, 0, 532, 274);

    PanelFond = new QFrame(cxGroupBox1);
    PanelFond->setObjectName(QStringLiteral("PanelFond"));
    PanelFond->setGeometry(0, 0, 532, 274);
    TFFicheErreur::Colore(PanelFond, 15921364);

    PanelEntete = new QLabel(QStringLiteral("Génération du fichier SEPA"), PanelFond);
    PanelEntete->setObjectName(QStringLiteral("PanelEntete"));
    PanelEntete->setGeometry(0, 0, 532, 47);
    PanelEntete->setAlignment(Qt::AlignCenter);
    PanelEntete->setFont(Police(19, true));
    TFFicheErreur::Colore(PanelEntete, 13433291);

    PanelMessage = new QLabel(QStringLiteral("La génération du fichier SEPA est en cours ..."), PanelFond);
    PanelMessage->setObjectName(QStringLiteral("PanelMessage"));
    PanelMessage->setGeometry(3, 55, 519, 176);
    PanelMessage->setAlignment(Qt::AlignCenter);
    PanelMessage->setWordWrap(true);
    PanelMessage->setTextFormat(Qt::PlainText);
    PanelMessage->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelMessage->setLineWidth(5);
    PanelMessage->setFont(Police(13, true));
    TFFicheErreur::Colore(PanelMessage, 15921364);

    Button1 = new QPushButton(QStringLiteral("Traiter"), cxGroupBox1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(5, 236, 75, 32);
    Button1->setAutoDefault(false);

    Button2 = new QPushButton(QStringLiteral("Fermer"), cxGroupBox1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(449, 236, 75, 32);
    Button2->setAutoDefault(false);

    connect(Button1, &QPushButton::clicked, this, &TFFichePrincipaleVue::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFFichePrincipaleVue::Button2Click);

    if (const QScreen *ecran = screen())
        move(ecran->availableGeometry().center() - rect().center());
}

void TFFichePrincipaleVue::Button1Click()
{
    // The outcome has been told in the message windows.
    Convertisseur.Run();
}

void TFFichePrincipaleVue::Button2Click()
{
    close();
}
