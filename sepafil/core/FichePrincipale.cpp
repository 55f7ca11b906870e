#include "FichePrincipale.h"

#include "Affichage.h"
#include "CodePage.h"
#include "ControlesISO.h"
#include "Erreur.h"
#include "Montants.h"
#include "Octets.h"
#include "_SEPA.h"

#include <vector>

namespace
{
using ControlesISO::TGenre;

const QString PrefixeVirement = QStringLiteral("Une exception est survenue dans la fonction [TFFichePrincipale.Virement] ->  ");
const QString PrefixePrelevement = QStringLiteral("Une Exception est survenue dans la fonction [TFFichePrincipale.Prelevement] -> ");

QString Texte(std::string_view octets8)
{
    return CodePage::Decode(QByteArrayView(octets8.data(), static_cast<qsizetype>(octets8.size())));
}

// Takes values from the source text into the model. A value holding a
// control character that XML 1.0 forbids fails the conversion, naming its
// line; a value that the ISO 20022 schema would refuse only gives a warning
// line on standard error, and is stored as written all the same. The warnings
// of a transaction line are written once the whole line has been read, so a
// line that fails the conversion gives its failure alone.
class TRemplissage
{
public:
    TRemplissage(const TListeSource &source, IAffichage &affichage)
        : Source(source), Affichage(affichage)
    {
    }

    // Header line `index` (zero-based).
    TTexte8 Entete(qsizetype index, TGenre genre, const char *libelle)
    {
        const TTexte8 valeur = Source.Ligne(index);
        Controle(valeur, index + 1, 0);
        Avertit(valeur, index + 1, 0, genre, libelle);
        FinDeLigne();
        return valeur;
    }

    // Field `index` (zero-based) of transaction line `ligne` (zero-based).
    TTexte8 Champ(const std::vector<std::string_view> &champs, std::size_t index, qsizetype ligne, TGenre genre, const char *libelle)
    {
        const TTexte8 valeur = ::Champ(champs, index);
        Controle(valeur, ligne + 1, index + 1);
        Avertit(valeur, ligne + 1, index + 1, genre, libelle);
        return valeur;
    }

    // The amount field: stored, added to the sum, then checked.
    TTexte8 Montant(const std::vector<std::string_view> &champs, std::size_t index, qsizetype ligne, TSommeDecimale &somme)
    {
        const TTexte8 valeur = ::Champ(champs, index);
        Controle(valeur, ligne + 1, index + 1);
        somme.Ajoute(valeur);
        Avertit(valeur, ligne + 1, index + 1, TGenre::Montant, "montant");
        return valeur;
    }

    void FinDeLigne()
    {
        for (const QString &avertissement : EnAttente)
            Affichage.EcritSortieErreur(avertissement);
        EnAttente.clear();
    }

    void AvertitSansTransaction()
    {
        Affichage.EcritSortieErreur(QStringLiteral("Avertissement : le fichier ne contient aucune transaction, le schéma en exige au moins une"));
    }

private:
    const TListeSource &Source;
    IAffichage &Affichage;
    QStringList EnAttente;

    static QString Position(qsizetype ligne, std::size_t champ)
    {
        return champ == 0 ? QStringLiteral("ligne %1").arg(ligne) : QStringLiteral("ligne %1, champ %2").arg(ligne).arg(champ);
    }

    static void Controle(TTexte8 valeur, qsizetype ligne, std::size_t champ)
    {
        const std::size_t position = Octets::PremierControle(valeur);
        if (position != std::string_view::npos)
            throw EErreur(QStringLiteral("%1 : caractère de contrôle (code %2) interdit dans un fichier XML")
                              .arg(Position(ligne, champ))
                              .arg(static_cast<unsigned char>(std::string_view(valeur)[position])));
    }

    void Avertit(TTexte8 valeur, qsizetype ligne, std::size_t champ, TGenre genre, const char *libelle)
    {
        const std::optional<QString> probleme = ControlesISO::Probleme(genre, valeur);
        if (!probleme)
            return;
        QString texte = QStringLiteral("Avertissement : %1 (%2) : %3").arg(Position(ligne, champ), QString::fromUtf8(libelle), *probleme);
        if (!valeur.empty())
            texte += QStringLiteral(" : « %1 »").arg(Texte(valeur));
        EnAttente << texte;
    }
};

// First two characters upper-cased, ASCII letters only.
QByteArray Commutateur(const QByteArray &parametre)
{
    QByteArray tete = parametre.left(2);
    for (char &c : tete)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return tete;
}
} // namespace

TFFichePrincipale::TFFichePrincipale(IAffichage &affichage)
    : Affichage(affichage)
{
}

void TFFichePrincipale::SignaleErreur(const QString &texte)
{
    if (Mode_Dialogue) {
        Affichage.AfficheErreur(texte);
        return;
    }
    // A silent run has no window: its script reads the reason here.
    for (const QString &ligne : texte.split(QLatin1Char('\r')))
        Affichage.EcritSortieErreur(ligne);
}

void TFFichePrincipale::SignaleInformation(const QString &texte)
{
    if (Mode_Dialogue) {
        Affichage.AfficheInformation(texte);
        return;
    }
    for (const QString &ligne : texte.split(QLatin1Char('\r')))
        Affichage.EcritSortieErreur(ligne);
}

bool TFFichePrincipale::InitOK(const QByteArrayList &parametres)
{
    try {
        // Numbers: the conversions of this program always read and write "."
        // whatever the locale, so there is no process-wide format to set.
        FichierSource.clear();
        FichierCible.clear();
        Mode_Dialogue = false;
        ListeSource = TListeSource();

        if (parametres.isEmpty())
            return false;
        for (const QByteArray &parametre : parametres) {
            const QByteArray commutateur = Commutateur(parametre);
            if (commutateur == "-D") {
                Mode_Dialogue = true;
            } else if (commutateur == "-S") {
                if (parametre.size() > 2)
                    FichierSource = parametre.mid(2);
            } else if (commutateur == "-C") {
                if (parametre.size() > 2)
                    FichierCible = parametre.mid(2);
            }
        }
        if (FichierSource.isEmpty()) {
            SignaleInformation(QStringLiteral("Le fichier source n'est pas renseigné !\r-SFichierSource"));
            return false;
        }
        if (FichierCible.isEmpty()) {
            SignaleInformation(QStringLiteral("Le fichier cible n'est pas renseigné !\r-CFichierCible"));
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        // Shown in a window whatever the mode (the display layer falls back
        // to standard error where no window can appear).
        Affichage.AfficheErreur(QStringLiteral("Une exception est survenue dans la fonction [TFFichePrincipale.IniuOk] -> ") + MessageDe(e));
        return false;
    }
}

bool TFFichePrincipale::Run()
{
    try {
        ListeSource.ChargeFichier(FichierSource);
        if (ListeSource.Count() == 0) {
            SignaleErreur(QStringLiteral("Le fichier source est vide ou n'existe pas !"));
            return false;
        }
        const bool resultat = ListeSource.Ligne(0) == "VIR" ? Virement() : Prelevement();
        if (Mode_Dialogue)
            Affichage.AfficheInformation(QStringLiteral("Traitement terminé."));
        return resultat;
    } catch (const std::exception &e) {
        SignaleErreur(QStringLiteral("Une exception est survenue dans la fonction [TFFichePrincipale.Run] -> ") + MessageDe(e));
        return false;
    }
}

bool TFFichePrincipale::Ecrit(TQZR_SEPA &message, const QString &prefixe)
{
    if (message.Run(FichierCible))
        return true;
    // The writer keeps its reason in the message; the operator must still
    // learn that no file was written.
    SignaleErreur(prefixe + CodePage::Decode(message.MessageErreur));
    return false;
}

bool TFFichePrincipale::Virement()
{
    try {
        TQZR_SEPA message(1);
        message.Garde(ListeSource.Octets());
        TRemplissage r(ListeSource, Affichage);

        message.GrpHdr.MsgID = r.Entete(1, TGenre::Texte35, "identifiant du message");
        message.GrpHdr.CreDtTm = r.Entete(2, TGenre::DateHeure, "date et heure de création");
        message.GrpHdr.InitgPty.Nm = r.Entete(3, TGenre::Texte140, "nom de l'émetteur");

        TQZR_SEPA_PmtInf bloc;
        bloc.PmtInfId = r.Entete(4, TGenre::Texte35, "identifiant du lot");
        bloc.PmtMtd = "TRF";
        bloc.PmtTpInf.SvcLvl_Cd = "SEPA";
        bloc.ReqdExctnDt = r.Entete(5, TGenre::Date, "date d'exécution demandée");
        bloc.Dbtr.Nm = r.Entete(6, TGenre::Texte140, "nom du débiteur");
        bloc.IBAN = r.Entete(7, TGenre::IBAN, "IBAN du débiteur");
        bloc.BIC = r.Entete(8, TGenre::BIC, "BIC de la banque du débiteur");

        TSommeDecimale somme;
        qsizetype nombre = 0;
        std::vector<std::string_view> champs;
        const qsizetype lignes = ListeSource.Count();
        if (lignes > 9) {
            bloc.CdtTrfTxInf.reserve(static_cast<std::size_t>(lignes - 9));
            for (qsizetype i = 9; i < lignes; ++i) {
                DecoupeChamps(ListeSource.Ligne(i), champs);
                TQZR_SEPA_CdtTrfTxInf t;
                t.EndToEndId = r.Champ(champs, 0, i, TGenre::Texte35, "référence de bout en bout");
                t.InstdAmt = r.Montant(champs, 1, i, somme);
                t.BIC = r.Champ(champs, 2, i, TGenre::BIC, "BIC de la banque du créancier");
                t.Cdtr.Nm = r.Champ(champs, 3, i, TGenre::Texte140, "nom du créancier");
                t.IBAN = r.Champ(champs, 4, i, TGenre::IBAN, "IBAN du créancier");
                r.FinDeLigne();
                ++nombre;
                bloc.CdtTrfTxInf.push_back(t);
            }
        }
        if (nombre == 0)
            r.AvertitSansTransaction();

        bloc.NbOfTxs = message.Garde(QByteArray::number(nombre));
        bloc.CtrlSum = message.Garde(somme.Format000());
        message.GrpHdr.NbOfTxs = bloc.NbOfTxs;
        message.GrpHdr.CtrlSum = bloc.CtrlSum;
        message.PmtInf.push_back(std::move(bloc));
        return Ecrit(message, PrefixeVirement);
    } catch (const std::exception &e) {
        SignaleErreur(PrefixeVirement + MessageDe(e));
        return false;
    }
}

bool TFFichePrincipale::Prelevement()
{
    try {
        TQZR_SEPA message(0);
        message.Garde(ListeSource.Octets());
        TRemplissage r(ListeSource, Affichage);

        message.GrpHdr.MsgID = r.Entete(1, TGenre::Texte35, "identifiant du message");
        message.GrpHdr.CreDtTm = r.Entete(2, TGenre::DateHeure, "date et heure de création");
        message.GrpHdr.InitgPty.Nm = r.Entete(3, TGenre::Texte140, "nom de l'émetteur");

        TQZR_SEPA_PmtInf bloc;
        bloc.PmtInfId = r.Entete(4, TGenre::Texte35, "identifiant du lot");
        bloc.PmtMtd = "DD";
        bloc.PmtTpInf.SvcLvl_Cd = "SEPA";
        bloc.PmtTpInf.LclInstrm_Cd = "CORE";
        bloc.PmtTpInf.SeqTp = "RCUR";
        bloc.ReqdColltnDt = r.Entete(5, TGenre::Date, "date d'encaissement demandée");
        bloc.Cdtr.Nm = r.Entete(6, TGenre::Texte140, "nom du créancier");
        bloc.IBAN = r.Entete(7, TGenre::IBAN, "IBAN du créancier");
        bloc.BIC = r.Entete(8, TGenre::BIC, "BIC de la banque du créancier");
        bloc.CdtrSchmeId_Id_PrvtId_Othr_Id = r.Entete(9, TGenre::Texte35, "identifiant créancier SEPA");
        bloc.CdtrSchmeId_Id_PrvtId_Othr_SchmeNm_Prtry = "SEPA";

        TSommeDecimale somme;
        qsizetype nombre = 0;
        std::vector<std::string_view> champs;
        const qsizetype lignes = ListeSource.Count();
        if (lignes > 10) {
            bloc.DrctDbtTxInf.reserve(static_cast<std::size_t>(lignes - 10));
            for (qsizetype i = 10; i < lignes; ++i) {
                DecoupeChamps(ListeSource.Ligne(i), champs);
                TQZR_SEPA_DrctDbtTxInf t;
                t.EndToEndId = r.Champ(champs, 0, i, TGenre::Texte35, "référence de bout en bout");
                t.InstdAmt = r.Montant(champs, 1, i, somme);
                t.MndtRltdInf.AmdmntInd = "false";
                t.BIC = r.Champ(champs, 2, i, TGenre::BIC, "BIC de la banque du débiteur");
                t.Dbtr.Nm = r.Champ(champs, 3, i, TGenre::Texte140, "nom du débiteur");
                t.IBAN = r.Champ(champs, 4, i, TGenre::IBAN, "IBAN du débiteur");
                t.MndtRltdInf.DtOfSgntr = r.Champ(champs, 5, i, TGenre::Date, "date de signature du mandat");
                t.MndtRltdInf.MndtId = r.Champ(champs, 6, i, TGenre::Texte35, "référence unique du mandat");
                r.FinDeLigne();
                ++nombre;
                bloc.DrctDbtTxInf.push_back(t);
            }
        }
        if (nombre == 0)
            r.AvertitSansTransaction();

        bloc.NbOfTxs = message.Garde(QByteArray::number(nombre));
        bloc.CtrlSum = message.Garde(somme.Format000());
        message.GrpHdr.NbOfTxs = bloc.NbOfTxs;
        message.GrpHdr.CtrlSum = bloc.CtrlSum;
        message.PmtInf.push_back(std::move(bloc));
        return Ecrit(message, PrefixePrelevement);
    } catch (const std::exception &e) {
        SignaleErreur(PrefixePrelevement + MessageDe(e));
        return false;
    }
}

bool LanceTraitement(const QByteArrayList &parametres, IAffichage &affichage)
{
    TFFichePrincipale fiche(affichage);
    if (!fiche.InitOK(parametres))
        return false;
    if (fiche.Mode_Dialogue) {
        // Whatever happens in the window, a dialog run ends with false.
        affichage.MontreFichePrincipale(fiche);
        return false;
    }
    return fiche.Run();
}
