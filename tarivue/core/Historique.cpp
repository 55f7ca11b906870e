#include "Historique.h"

#include "DateHeure.h"

QString TexteLisible(QStringView Texte)
{
    QString lisible;
    lisible.reserve(Texte.size());
    for (const QChar c : Texte) {
        const char16_t u = c.unicode();
        switch (u) {
        case 0x09:
            lisible += QLatin1String("<TAB>");
            break;
        case 0x0A:
            lisible += QLatin1String("<LF>");
            break;
        case 0x0D:
            lisible += QLatin1String("<CR>");
            break;
        case 0x1B:
            lisible += QLatin1String("<ESC>");
            break;
        default:
            if (u < 0x20 || (u >= 0x7F && u < 0xA0))
                lisible += QLatin1Char('<') + QStringLiteral("%1").arg(static_cast<unsigned>(u), 2, 16, QLatin1Char('0')).toUpper()
                    + QLatin1Char('>');
            else
                lisible += c;
        }
    }
    return lisible;
}

void THistorique::Ajoute(const QString &Texte) noexcept
{
    try {
        Ajoute(Texte, Journal::PrioriteDuTexte(Texte));
    } catch (...) {
    }
}

void THistorique::Ajoute(const QString &Texte, TPriorite Priorite) noexcept
{
    try {
        const QString ligne = QLatin1Char('[') + Horloge::Maintenant().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QLatin1String("]\t") + Texte;
        FLignes.append(ligne);
        Q_EMIT LigneAjoutee(ligne, Priorite);
        if (FLignes.size() > LignesMax) {
            FLignes.clear();
            Q_EMIT Videe();
        }
    } catch (...) {
        // The history never reports its own failures.
    }
}

void CopieVersErreurStandard(THistorique &Historique)
{
    QObject::connect(&Historique, &THistorique::LigneAjoutee, &Historique,
                     [](const QString &Ligne, TPriorite Priorite) { Journal::EcritErreurStandard(Priorite, Ligne); });
}
