#include "ApercuEcran.h"

#include <QComboBox>
#include <QLabel>
#include <QPixmap>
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
}

ApercuBorne::TSituation TApercuEcran::Situation() const
{
    return static_cast<ApercuBorne::TSituation>(std::max(0, ComboSituation->currentIndex()));
}

void TApercuEcran::Montre(const QImage &Image, double Facteur)
{
    FImage = Image;
    const QImage affichee = Facteur == 1 ? Image
                                         : Image.scaled(static_cast<int>(Image.width() * Facteur), static_cast<int>(Image.height() * Facteur),
                                                        Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ImageEcran->setPixmap(QPixmap::fromImage(affichee));
    ImageEcran->setFixedSize(affichee.size());
}
