#include "Journal.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace
{
// The start of a line and its priority; the first match counts.
struct TDebutPriorite {
    const char *Debut;
    TPriorite Priorite;
};
const TDebutPriorite DebutsConnus[] = {
    {"Une exception", TPriorite::Erreur},
    {"Impossible", TPriorite::Erreur},
    {"Avertissement", TPriorite::Avertissement},
    {"Veuillez renseigner", TPriorite::Erreur},
    {"Taille de police inconnue", TPriorite::Avertissement},
    {"Trame ignorée", TPriorite::Avertissement},
    {"Table des bornes pleine", TPriorite::Avertissement},
    {"La borne ", TPriorite::Avertissement},
    {"Trame recu -> ", TPriorite::Debug},
    {"Emission trame à la borne de prix -> ", TPriorite::Debug},
    {"Activation UDP OK", TPriorite::Notice},
    {"Rechargement des paramètres", TPriorite::Notice},
    {"Paramètres rechargés", TPriorite::Notice},
    {"Arrêt du", TPriorite::Notice},
    {"Démarrage du contrôleur", TPriorite::Notice},
};
} // namespace

namespace Journal
{
TPriorite PrioriteDuTexte(const QString &Texte)
{
    static const std::vector<std::pair<QString, TPriorite>> debuts = [] {
        std::vector<std::pair<QString, TPriorite>> liste;
        for (const TDebutPriorite &d : DebutsConnus)
            liste.emplace_back(QString::fromUtf8(d.Debut), d.Priorite);
        return liste;
    }();
    for (const auto &[debut, priorite] : debuts)
        if (Texte.startsWith(debut))
            return priorite;
    return TPriorite::Information;
}

bool ErreurStandardVersJournal()
{
    const char *flux = std::getenv("JOURNAL_STREAM");
    if (!flux || !*flux)
        return false;
    unsigned long long peripherique = 0;
    unsigned long long inode = 0;
    if (std::sscanf(flux, "%llu:%llu", &peripherique, &inode) != 2)
        return false;
    struct stat etat {};
    if (::fstat(2, &etat) != 0)
        return false;
    return etat.st_dev == peripherique && etat.st_ino == inode;
}

QByteArray Formate(TPriorite Priorite, const QString &Texte, bool VersJournal)
{
    QByteArray resultat;
    const QByteArray prefixe = VersJournal ? '<' + QByteArray::number(static_cast<int>(Priorite)) + '>' : QByteArray();
    const QByteArray octets = Texte.toUtf8();
    qsizetype debut = 0;
    do {
        qsizetype fin = octets.indexOf('\n', debut);
        if (fin < 0)
            fin = octets.size();
        resultat += prefixe;
        resultat += octets.mid(debut, fin - debut);
        resultat += '\n';
        debut = fin + 1;
    } while (debut < octets.size());
    return resultat;
}

void EcritErreurStandard(TPriorite Priorite, const QString &Texte) noexcept
{
    try {
        const QByteArray octets = Formate(Priorite, Texte, ErreurStandardVersJournal());
        std::fwrite(octets.constData(), 1, static_cast<std::size_t>(octets.size()), stderr);
        std::fflush(stderr);
    } catch (...) {
    }
}

void RedirigeMessagesQt()
{
    if (!ErreurStandardVersJournal())
        return;
    qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext &, const QString &Message) {
        TPriorite priorite = TPriorite::Information;
        switch (Type) {
        case QtDebugMsg:
            priorite = TPriorite::Debug;
            break;
        case QtInfoMsg:
            priorite = TPriorite::Information;
            break;
        case QtWarningMsg:
            priorite = TPriorite::Avertissement;
            break;
        case QtCriticalMsg:
        case QtFatalMsg:
            priorite = TPriorite::Erreur;
            break;
        }
        EcritErreurStandard(priorite, Message);
    });
}
} // namespace Journal
