#pragma once

#include "Borne.h"
#include "ParametresBorne.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <span>

// Driver of the Windows CE kiosk: a terminal that draws what it is told in
// ";"-separated text commands. Every received text is answered by the
// clear-screen frame "1", a 400 ms pause, then the invitation, or the label
// and the normal or promotional price, or the text for an unknown code, and
// always the closing line ("Copyright"). Each of the six display elements has
// its own font, size, colours and alignment, read from "Quillon_Borne.ini".
class TBorneWINDOWSCE final : public TBorne
{
public:
    static constexpr int PortEcouteDefaut = 1234;
    static constexpr int PortEmissionDefaut = 1235;

    // Fields start at their defaults; InitialisationOK reads the file.
    TBorneWINDOWSCE();

    // Runs ChargeParametre. False when the settings could not be read, the
    // failure then in `Historique`; a size index the kiosk does not know is
    // told there too.
    bool InitialisationOK(const QString &FichierParametres, QStringList &Historique) override;
    QString ClePortEcoute() const override { return QStringLiteral("PORT ECOUTE WINDOWSCE"); }
    QString ClePortEmission() const override { return QStringLiteral("PORT EMISSION WINDOWSCE"); }

    // Reads the 37 keys of the section "BORNE PRIX" of `FichierParametres`; a
    // missing file or key, or an integer that does not parse, gives the
    // default. Throws EErreur when no file is given or when it exists but
    // cannot be read.
    void ChargeParametre(const QString &FichierParametres);
    // Writes the 37 keys and the file back whole; every other key and section
    // stays as it was. Throws EErreur when no file is given or when it cannot
    // be read or written.
    void SauveParametre(const QString &FichierParametres);

    // The invitation answer: clear screen, pause, command 7 with InviteTexte
    // and the closing line. The kiosk asks for it itself, with a text too
    // short to hold a code: the controller has no idle schedule for it.
    void AfficheInvite(TProgrammeReponse &Reponse) override;

    // Sends "1" and pauses 400 ms: the kiosk needs that time to clear its
    // screen before it can draw the next command.
    void EffaceEcran(TProgrammeReponse &Reponse);

    // The decimal digits of the first TAB-separated word, a 12-digit code
    // completed with its EAN-13 check digit when the preferences allow it.
    QString CodeProduit(const QString &TrameRecu, const IContexteRecherche &Contexte) const override;

    // Police: 0 "Arial", 1 "Tahoma". Taille: index into TaillesPolice.
    // Couleur, CouleurFond: colour value, red in the low byte (0 black,
    // 16777215 white). Alignement: 0 left, 1 centred, 2 right.
    std::int32_t LibellePolice, LibelleTaille, LibelleCouleur, LibelleCouleurFond, LibelleAlignement;
    std::int32_t PrixPolice, PrixTaille, PrixCouleur, PrixCouleurFond, PrixAlignement;
    QString PrixTexte;
    std::int32_t PrixPromoPolice, PrixPromoTaille, PrixPromoCouleur, PrixPromoCouleurFond, PrixPromoAlignement;
    QString PrixPromoTexte;
    std::int32_t InconnuPolice, InconnuTaille, InconnuCouleur, InconnuCouleurFond, InconnuAlignement;
    QString InconnuTexte;
    std::int32_t CopyrightPolice, CopyrightTaille, CopyrightCouleur, CopyrightCouleurFond, CopyrightAlignement;
    QString CopyrightTexte;
    std::int32_t InvitePolice, InviteTaille, InviteCouleur, InviteCouleurFond, InviteAlignement;
    QString InviteTexte;

protected:
    // A text of fewer than 2 characters gets the invitation, without lookup.
    bool RepondSansRecherche(const QString &TrameRecu, TProgrammeReponse &Reponse) override;
    // The clear screen and its pause.
    void DebutReponse(TProgrammeReponse &Reponse) override;
    // Commands 2 then 3 (normal price) or 4 (current promotion).
    void AfficheArticle(const TFicheArticle &Article, TProgrammeReponse &Reponse) override;
    // Command 5 with InconnuTexte; the code field is left empty.
    void AfficheArticleInconnu(const QString &Code, TProgrammeReponse &Reponse) override;
    // Command 6 with CopyrightTexte, after every answer.
    void FinReponse(TProgrammeReponse &Reponse) override;

private:
    // The display frame of the element shown by this command (2 to 7).
    QString Trame(int Commande, const QString &Texte) const;
};

// The sizes in points the kiosk accepts, by size index.
inline const QStringList TaillesPolice = {
    QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("14"),
    QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20"), QStringLiteral("22"),
    QStringLiteral("24"), QStringLiteral("26"), QStringLiteral("28"), QStringLiteral("36"),
    QStringLiteral("48"), QStringLiteral("72")};

// The size index of the defaults ("36"), also sent in place of an index that
// TaillesPolice does not hold (a hand-edited file).
inline constexpr std::int32_t TailleParDefautWINDOWSCE = 11;

// The five attributes of one display element, as the frame carries them.
struct TAttributsWINDOWSCE {
    std::int32_t Police;
    std::int32_t Taille; // index into TaillesPolice
    std::int32_t Couleur;
    std::int32_t CouleurFond;
    std::int32_t Alignement;
};

// One display element: its command and where the driver keeps its settings.
struct TElementWINDOWSCE {
    int Commande;    // 2 to 7
    const char *Nom; // "Libelle", "Prix", ... as in the field names
    const char *Cle; // "LIBELLE", "PRIX", ... as in the settings keys
    std::int32_t TBorneWINDOWSCE::*Police;
    std::int32_t TBorneWINDOWSCE::*Taille;
    std::int32_t TBorneWINDOWSCE::*Couleur;
    std::int32_t TBorneWINDOWSCE::*CouleurFond;
    std::int32_t TBorneWINDOWSCE::*Alignement;
    QString TBorneWINDOWSCE::*Texte; // null for the label, whose text is the article's

    TAttributsWINDOWSCE Attributs(const TBorneWINDOWSCE &Borne) const
    {
        return {Borne.*Police, Borne.*Taille, Borne.*Couleur, Borne.*CouleurFond, Borne.*Alignement};
    }
};

// The six elements, by command: Libelle, Prix, PrixPromo, Inconnu, Copyright, Invite.
extern const std::array<TElementWINDOWSCE, 6> ElementsWINDOWSCE;

// The 37 keys of the section "BORNE PRIX", in the order they are read and written.
std::span<const ParametresBorne::TParametre<TBorneWINDOWSCE>> ParametresWINDOWSCE();

// The frames, as pure functions of the settings and the texts.
namespace TrameWINDOWSCE
{
inline constexpr int CommandeLibelle = 2;
inline constexpr int CommandePrix = 3;
inline constexpr int CommandePrixPromo = 4;
inline constexpr int CommandeInconnu = 5;
inline constexpr int CommandeCopyright = 6;
inline constexpr int CommandeInvite = 7;

// The clear-screen frame: the single character "1".
QString EffaceEcran();

// The size in points sent for a size index; "36" for an index outside 0 to 13.
QString TailleEnPoints(std::int32_t Taille);

// Command, font, size in points, colour, background colour, alignment and the
// text, joined by ";". The text is the rest of the frame: a ";" inside it is
// sent as it is.
QString Affichage(int Commande, const TAttributsWINDOWSCE &Attributs, const QString &Texte);

// The price text of the Prix and PrixPromo elements: the prefix, one space
// and the price written "#.00"; the price alone when the prefix is empty.
QString TextePrix(const QString &Prefixe, double Prix);
} // namespace TrameWINDOWSCE
