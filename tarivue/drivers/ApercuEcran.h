#pragma once

#include "ApercuBorne.h"

#include <QImage>
#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;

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

    // Shows the picture, at `Facteur` of its size.
    void Montre(const QImage &Image, double Facteur = 1);
    // The picture last shown, at its full size.
    const QImage &Image() const { return FImage; }

    QComboBox *ComboSituation;
    QLabel *ImageEcran;

Q_SIGNALS:
    void SituationChangee();

private:
    QImage FImage;
};
