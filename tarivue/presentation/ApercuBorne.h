#pragma once

#include <QByteArray>
#include <QStringList>

#include <vector>

class TBorne;

// What a driver would send its kiosk in a sample situation, with the settings
// it holds: the driver runs as at a scan, with a lookup of its own that finds
// sample articles, into an answer of its own whose frames are read and whose
// pauses are ignored. Nothing leaves the machine. The settings dialogs show the kiosk's screen
// from these frames.
namespace ApercuBorne
{
enum class TSituation {
    Article,
    ArticlePromo,
    LibelleLong,
    CodeInconnu,
    Invite,
};

// The captions of the situations, in the order of TSituation.
const QStringList &Situations();

// The sample article of a situation: label and prices; an empty label for the
// unknown code and the invitation, which show none.
struct TArticleExemple {
    QString Libelle;
    double PVTTC;
    double PromoTTC;
    bool EnPromo;
};
TArticleExemple ArticleExemple(TSituation Situation);

// The frames, one datagram each, as the controller would send them (7-bit,
// "?" for any other character).
std::vector<QByteArray> Trames(TBorne &Borne, TSituation Situation);
} // namespace ApercuBorne
