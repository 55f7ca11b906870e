#include "FicheErreur.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace
{
QFont Police(int pixels, bool gras)
{
    QFont police(QStringLiteral("Tahoma"));
    police.setPixelSize(pixels);
    police.setBold(gras);
    return police;
}

// Over the active window (the main window in dialog mode), else where the
// window system puts a new dialog.
void CentreSurFenetreActive(QWidget *fenetre)
{
    const QWidget *active = QApplication::activeWindow();
    if (active && active != fenetre)
        fenetre->move(active->frameGeometry().center() - fenetre->rect().center());
}

void Montre(TFFicheErreur &fiche, const QString &texte)
{
    fiche.MetMessage(texte);
    fiche.BOui->hide();
    fiche.BNon->hide();
    CentreSurFenetreActive(&fiche);
    fiche.exec();
    fiche.close();
}
} // namespace

QColor CouleurBGR(int valeur)
{
    return QColor(valeur & 0xFF, (valeur >> 8) & 0xFF, (valeur >> 16) & 0xFF);
}

TFFicheErreur::TFFicheErreur(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Fenêtre d'erreur"));
    setFont(Police(11, false));
    setFixedSize(538, 285);
    setModal(true);

    PanelFond = new QFrame(this);
    PanelFond->setObjectName(QStringLiteral("PanelFond"));
    PanelFond->setGeometry(0, 0, 538, 285);
    Colore(PanelFond, 11588850);

    PanelEntete = new QLabel(QStringLiteral("Message d'erreur"), PanelFond);
    PanelEntete->setObjectName(QStringLiteral("PanelEntete"));
    PanelEntete->setGeometry(0, 0, 538, 47);
    PanelEntete->setAlignment(Qt::AlignCenter);
    PanelEntete->setFont(Police(19, true));
    Colore(PanelEntete, 254);

    PanelMessage = new QLabel(PanelFond);
    PanelMessage->setObjectName(QStringLiteral("PanelMessage"));
    PanelMessage->setGeometry(8, 55, 519, 176);
    PanelMessage->setAlignment(Qt::AlignCenter);
    PanelMessage->setWordWrap(true);
    PanelMessage->setTextFormat(Qt::PlainText);
    PanelMessage->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelMessage->setLineWidth(5);
    PanelMessage->setMargin(4);
    PanelMessage->setFont(Police(13, true));
    Colore(PanelMessage, 11588850);

    BFermer = new QPushButton(QStringLiteral("Fermer cette fenêtre"), PanelFond);
    BFermer->setObjectName(QStringLiteral("BFermer"));
    BFermer->setGeometry(8, 237, 514, 36);
    BFermer->setFont(Police(15, true));
    BFermer->setDefault(true);

    BOui = new QPushButton(QStringLiteral("OUI"), PanelFond);
    BOui->setObjectName(QStringLiteral("BOui"));
    BOui->setGeometry(269, 237, 87, 36);
    BOui->setFont(Police(16, true));

    BNon = new QPushButton(QStringLiteral("NON"), PanelFond);
    BNon->setObjectName(QStringLiteral("BNon"));
    BNon->setGeometry(176, 237, 87, 36);
    BNon->setFont(Police(16, true));

    connect(BFermer, &QPushButton::clicked, this, &TFFicheErreur::BFermerClick);
    connect(BOui, &QPushButton::clicked, this, &TFFicheErreur::BOuiClick);
    connect(BNon, &QPushButton::clicked, this, &TFFicheErreur::BNonClick);
}

void TFFicheErreur::Colore(QWidget *panneau, int couleur)
{
    QPalette palette = panneau->palette();
    palette.setColor(QPalette::Window, CouleurBGR(couleur));
    panneau->setPalette(palette);
    panneau->setAutoFillBackground(true);
}

void TFFicheErreur::MetMessage(const QString &texte)
{
    QString lignes = texte;
    lignes.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lignes.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    PanelMessage->setText(lignes);
}

void TFFicheErreur::BFermerClick()
{
    close();
}

void TFFicheErreur::BOuiClick()
{
    Resultat = true;
    close();
}

void TFFicheErreur::BNonClick()
{
    Resultat = false;
    close();
}

void AfficheErreur(const QString &texte)
{
    TFFicheErreur fiche;
    Montre(fiche, texte);
}

void AfficheInformation(const QString &texte)
{
    TFFicheErreur fiche;
    fiche.setWindowTitle(QStringLiteral("Fenêtre message"));
    TFFicheErreur::Colore(fiche.PanelFond, 15921364);
    TFFicheErreur::Colore(fiche.PanelMessage, 15921364);
    TFFicheErreur::Colore(fiche.PanelEntete, 13433291);
    fiche.PanelEntete->setText(QStringLiteral("Message d'information"));
    Montre(fiche, texte);
}
