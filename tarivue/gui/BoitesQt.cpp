#include "BoitesQt.h"

#include <QApplication>
#include <QPushButton>
#include <QMessageBox>

namespace
{
QWidget *Parent()
{
    return QApplication::activeWindow();
}

QString Titre()
{
    return QApplication::applicationDisplayName();
}
} // namespace

void TBoitesQt::Avertissement(const QString &Texte)
{
    QMessageBox::warning(Parent(), Titre(), Texte, QMessageBox::Ok);
}

void TBoitesQt::Information(const QString &Texte)
{
    QMessageBox::information(Parent(), Titre(), Texte, QMessageBox::Ok);
}

bool TBoitesQt::Question(const QString &Texte)
{
    QMessageBox boite(QMessageBox::Information, Titre(), Texte, QMessageBox::NoButton, Parent());
    QAbstractButton *oui = boite.addButton(QStringLiteral("Oui"), QMessageBox::YesRole);
    boite.setDefaultButton(boite.addButton(QStringLiteral("Non"), QMessageBox::NoRole));
    boite.exec();
    return boite.clickedButton() == oui;
}
