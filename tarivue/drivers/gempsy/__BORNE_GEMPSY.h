#pragma once

#include "Borne.h"
#include "ParametresBorne.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

// Layout of one display element of the GEMPSY screen. The screen is 16 rows
// high (a row is a quarter of the 12 x 16 font's height) and 20 columns of
// the small font wide.
struct TElementGEMPSY {
    // 0 never; 1 always; 2 only outside a promotion; 3 only within one (see
    // ElementActif). The invitation and the maker line show for any value
    // above 0, the article-not-found text only for 1.
    std::int32_t Actif = 0;
    bool ActifPromo = false;    // kept for the record's layout; nothing reads it
    std::int32_t TypeTexte = 0; // 0 normal, 1 blinking, 2 reverse video
    std::int32_t Police = 0;    // 0 6x8, 1 8x12, 2 12x16, 3 12x32
    std::int32_t PositionH = 1; // column of the first character, in characters of the font, from 1
    std::int32_t PositionV = 1; // row of the first line, from 1
    // Text before the value; the first line of the invitation and of the
    // article-not-found text; the whole text of Texte1-4 and Copyright.
    QString Prefixe;
    // Text after the value; the second line of the invitation and of the
    // article-not-found text.
    QString Suffixe;

    bool operator==(const TElementGEMPSY &) const = default;
};

// One font of the kiosk: the three bytes every text-line frame carries, the
// characters a line holds and how many rows a line takes.
struct TPoliceGEMPSY {
    char16_t Octet;
    char16_t Lignes;  // 0x30 + text lines on the screen
    char16_t Largeur; // 0x30 + characters per line
    int CaracteresParLigne;
    int PasDeRangee;
};

// The frames the controller sends to a GEMPSY kiosk, one UDP datagram each,
// without terminator, length or checksum. Pure functions of the settings.
namespace TrameGEMPSY
{
// The clear-screen frame: the single byte 0x1F.
QString EffaceEcran();

// The font of `Police`; a value outside 0 to 3 (only an edited settings file
// can hold one) is the 6 x 8 font.
TPoliceGEMPSY Police(std::int32_t Police);

// The mode byte of `TypeTexte`: 0x1B normal, 0x20 blinking, 0x21 reverse
// video; any other value is normal text.
char16_t OctetMode(std::int32_t TypeTexte);

// The text-line frames that show `Chaine` as the element says, in sending
// order: mode, font, row, column, lines and width bytes, then the characters.
// The text is cut at exact character counts, every line starting in the same
// column, each line one row step lower. An empty text gives no frame, and so
// does a column outside the font's line (PositionH below 1 or above its
// characters per line): the kiosk has no room for it there.
QStringList LignesTexte(const QString &Chaine, const TElementGEMPSY &Configuration);
} // namespace TrameGEMPSY

// Whether an article element shows, by its Actif and the promotion test.
bool ElementActif(std::int32_t Actif, bool EnPromo);

// Driver of the GEMPSY kiosk. The kiosk sends the scanned code as the first
// TAB-separated word of a datagram and an empty datagram as its idle ping; it
// is answered with a clear-screen frame and one frame per text line, built
// from ten configurable display elements. The kiosk needs 400 ms after a clear
// screen and 40 ms after each text line before the next frame.
class TBorneGEMPSY final : public TBorne
{
public:
    static constexpr int PauseEffacement = 400;
    static constexpr int PauseLigne = 40;
    static constexpr int PortEcouteDefaut = 1234;
    static constexpr int PortEmissionDefaut = 1235;

    // Every field holds its default until ChargeParametre.
    TBorneGEMPSY();

    // Runs ChargeParametre; false when it failed, the failure then in
    // `Historique`.
    bool InitialisationOK(const QString &FichierParametres, QStringList &Historique) override;
    QString ClePortEcoute() const override { return QStringLiteral("PORT ECOUTE GEMPSY"); }
    QString ClePortEmission() const override { return QStringLiteral("PORT EMISSION GEMPSY"); }

    // Reads every setting from `FichierParametres`; a missing file or key
    // gives the default. Throws EErreur when no file is given or when it
    // exists but cannot be read.
    void ChargeParametre(const QString &FichierParametres);
    // Writes the 73 settings back, keeping every other key and section.
    // Throws EErreur when no file is given or when it cannot be read or
    // written. The kiosk password is never written.
    void SauveParametre(const QString &FichierParametres);

    // The invitation (when its Actif is above 0: clear screen and its two
    // lines) and the maker line.
    void AfficheInvite(TProgrammeReponse &Reponse) override;
    // The clear-screen frame and its 400 ms.
    void EffaceEcran(TProgrammeReponse &Reponse);
    // The text-line frames of the text, each followed by its 40 ms.
    void AfficheTexte(const QString &Chaine, TElementGEMPSY Configuration, TProgrammeReponse &Reponse);
    // The digits of the first TAB-separated word of the frame; a 12-digit
    // code gets its EAN check digit.
    QString CodeProduit(const QString &TrameRecu, const IContexteRecherche &Contexte) const override;

    QString AdresseIP; // the kiosk's address, for the Telnet console only
    TElementGEMPSY Libelle;
    TElementGEMPSY Prix;
    TElementGEMPSY PrixPromo;
    TElementGEMPSY Invite;
    TElementGEMPSY Inconnu;
    TElementGEMPSY Texte1;
    TElementGEMPSY Texte2;
    TElementGEMPSY Texte3;
    TElementGEMPSY Texte4;
    TElementGEMPSY Copyright;

    // The kiosk's Telnet password, read from "MOT DE PASSE TELNET GEMPSY".
    // Never written to the history, to standard error or to a file.
    QString MotDePasseTelnet;

protected:
    // The clear screen before the lookup.
    void DebutReponse(TProgrammeReponse &Reponse) override;
    // The label, price, promotional price and fixed texts, row by row.
    void AfficheArticle(const TFicheArticle &Article, TProgrammeReponse &Reponse) override;
    // The two lines of the article-not-found text (Actif 1 only); the code
    // field is left empty.
    void AfficheArticleInconnu(const QString &Code, TProgrammeReponse &Reponse) override;
    // The maker line, after every answer.
    void FinReponse(TProgrammeReponse &Reponse) override;
};

// The 73 settings of the driver in their file order: ports, kiosk address,
// then the seven keys of each element (ACTIF, TYPE TEXT, POLICE, POSITION
// VERTICAL, POSITION HORIZONTAL, PREFIXE, SUFFIXE).
std::span<const ParametresBorne::TParametre<TBorneGEMPSY>> ParametresGEMPSY();

// Keys of the settings file outside the 73 display settings.
namespace CleGEMPSY
{
inline constexpr const char *MotDePasseTelnet = "MOT DE PASSE TELNET GEMPSY";
inline constexpr const char *MotDePasseTelnetDefaut = "vamu";
} // namespace CleGEMPSY
