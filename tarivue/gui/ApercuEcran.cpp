#include "ApercuEcran.h"

#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

TApercuEcran::TApercuEcran(const QString &Legende, QWidget *Parent)
    : QWidget(Parent)
{
    setObjectName(QStringLiteral("ApercuEcran"));
    ComboSituation = new QComboBox(this);
    ComboSituation->setObjectName(QStringLiteral("ComboSituation"));
    ComboSituation->addItems(ApercuBorne::Situations());
    ImageEcran = new QLabel(this);
    ImageEcran->setObjectName(QStringLiteral("ImageEcran"));
    ImageEcran->setAlignment(Qt::AlignCenter);
    auto *legende = new QLabel(Legende, this);
    legende->setWordWrap(true);
    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->addWidget(new QLabel(QStringLiteral("Écran de la borne :"), this));
    colonne->addWidget(ComboSituation);
    colonne->addWidget(ImageEcran);
    colonne->addWidget(legende);
    colonne->addStretch();
    connect(ComboSituation, &QComboBox::currentIndexChanged, this, &TApercuEcran::SituationChangee);
    FClignotement = new QTimer(this);
    FClignotement->setInterval(500);
    connect(FClignotement, &QTimer::timeout, this, [this] {
        FPhaseEteinte = !FPhaseEteinte;
        ImageEcran->setPixmap(FPhaseEteinte ? FEteinte : FAllumee);
    });
}

bool TApercuEcran::Clignote() const
{
    return FClignotement->isActive();
}

ApercuBorne::TSituation TApercuEcran::Situation() const
{
    return static_cast<ApercuBorne::TSituation>(std::max(0, ComboSituation->currentIndex()));
}

void TApercuEcran::Montre(const QImage &Image, double Facteur, const QImage &Eteinte)
{
    const auto reduite = [Facteur](const QImage &image) {
        return Facteur == 1 ? image
                            : image.scaled(static_cast<int>(image.width() * Facteur), static_cast<int>(image.height() * Facteur),
                                           Qt::KeepAspectRatio, Qt::SmoothTransformation);
    };
    FImage = Image;
    FAllumee = QPixmap::fromImage(reduite(Image));
    FPhaseEteinte = false;
    ImageEcran->setPixmap(FAllumee);
    ImageEcran->setFixedSize(FAllumee.size());
    if (!Eteinte.isNull() && Eteinte != Image) {
        FEteinte = QPixmap::fromImage(reduite(Eteinte));
        FClignotement->start();
    } else {
        FEteinte = QPixmap();
        FClignotement->stop();
    }
}
