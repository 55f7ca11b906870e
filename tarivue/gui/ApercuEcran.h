#pragma once

#include "ApercuBorne.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QTimer;

// The kiosk's screen beside a settings dialog's controls: a choice of sample
// situation above the picture of what the kiosk would show in it. The dialog
// hands it the picture each time a control changes.
class TApercuEcran final : public QWidget
{
    Q_OBJECT
public:
    // `Legende`: a line under the picture explaining its conventions.
    TApercuEcran(const QString &Legende, QWidget *Parent);

    ApercuBorne::TSituation Situation() const;

    // Shows the picture, at `Facteur` of its size. When `Eteinte` differs
    // from it (the picture with the blinking text off), the two alternate
    // every half second, as the kiosk's blinking text does.
    void Montre(const QImage &Image, double Facteur = 1, const QImage &Eteinte = QImage());
    // The picture last shown, at its full size, blinking text lit.
    const QImage &Image() const { return FImage; }
    // Whether the picture blinks.
    bool Clignote() const;

    QComboBox *ComboSituation;
    QLabel *ImageEcran;

Q_SIGNALS:
    void SituationChangee();

private:
    QImage FImage;
    QPixmap FAllumee;
    QPixmap FEteinte;
    bool FPhaseEteinte = false;
    QTimer *FClignotement;
};
