/*
 * Reads a pain.002 payment status report piece by piece and hands its contents to a receiver as
 * they become complete. `Lit` and `LitOctets` feed bytes to a `TAnalyseur`, whose `Ajoute` runs
 * the XML reader as far as the data goes. `Debut` and `Fin` follow the open elements in `Chemin`
 * and use that path to decide where each text belongs. The receiver gets the header once, then
 * each batch followed by its transactions. Since the calls are made while reading, some may
 * already have happened when an error is thrown.
 */
#include "Retour.h"

#include "Erreur.h"
#include "RaisonSysteme.h"

#include <QFile>
#include <QXmlStreamReader>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const QString Espace2009 = QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.002.001.03");
const QString Espace2019 = QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.002.001.10");

// The names of the elements the reader looks at; any other is "".
constexpr std::array<const char *, 32> NomsConnus{
    "",
    "Document",
    "CstmrPmtStsRpt",
    "GrpHdr",
    "MsgId",
    "CreDtTm",
    "OrgnlGrpInfAndSts",
    "OrgnlMsgId",
    "OrgnlMsgNmId",
    "OrgnlCreDtTm",
    "OrgnlNbOfTxs",
    "OrgnlCtrlSum",
    "GrpSts",
    "StsRsnInf",
    "Rsn",
    "Cd",
    "Prtry",
    "AddtlInf",
    "OrgnlPmtInfAndSts",
    "OrgnlPmtInfId",
    "PmtInfSts",
    "TxInfAndSts",
    "OrgnlInstrId",
    "OrgnlEndToEndId",
    "TxSts",
    "OrgnlTxRef",
    "Amt",
    "InstdAmt",
    "CdtrAcct",
    "DbtrAcct",
    "Id",
    "IBAN",
};

// An unknown element still gets an entry in the path, the empty name, so that depths stay right
// while no comparison with a real name can match it. The pointers returned are to literals, so the
// path can keep them.
const char *NomConnu(QStringView nom)
{
    for (std::size_t i = 1; i < NomsConnus.size(); ++i)
        if (nom == QLatin1StringView(NomsConnus[i]))
            return NomsConnus[i];
    return NomsConnus[0];
}

// Where the reader stands: the names of the open elements, from the
// document element on, compared by position. A name is one of NomsConnus,
// so that no element costs an allocation.
class TChemin
{
public:
    void Entre(const char *nom) { Noms.push_back(nom); }
    void Sort() { Noms.pop_back(); }
    int Profondeur() const { return static_cast<int>(Noms.size()); }
    // The open elements from depth `debut` on are exactly `noms`.
    bool Est(std::size_t debut, std::initializer_list<const char *> noms) const
    {
        // The exact size is required, so a deeper element does not match, and the indexes below
        // stay within the path. `Est(2, {"GrpHdr", "MsgId"})` holds for
        // Document/CstmrPmtStsRpt/GrpHdr/MsgId only.
        if (Noms.size() != debut + noms.size())
            return false;
        std::size_t i = debut;
        for (const char *n : noms)
            if (std::strcmp(Noms[i++], n) != 0)
                return false;
        return true;
    }
    // There is no bounds check: callers test `Taille` first, or know the depth from the path.
    bool NomEst(std::size_t i, const char *nom) const { return std::strcmp(Noms[i], nom) == 0; }
    std::size_t Taille() const { return Noms.size(); }

private:
    std::vector<const char *> Noms;
};

// Turns the XML events into header, batch and transaction records. `Entete`, `Lot` and
// `Transaction` are filled as their elements close. The receiver is held by reference and must
// outlive this object.
class TAnalyseur
{
public:
    explicit TAnalyseur(const TRecepteurRetour &recepteur)
        : Recepteur(recepteur)
    {
    }

    // A piece of the document; `fin` once it is all there.
    void Ajoute(const char *octets, std::size_t taille)
    {
        // `Course` counts the bytes since the last angle bracket and carries over from one piece
        // to the next, so a long run cut into small pieces is still caught. The check comes before
        // `addData`, so the reader never has to buffer a run beyond the limit.
        for (std::size_t i = 0; i < taille; ++i) {
            const char c = octets[i];
            if (c == '<' || c == '>') {
                Course = 0;
            } else if (++Course > Retour::TailleMaximale) {
                throw EErreur(QStringLiteral("un élément, un texte ou un nom dépasse %1 octets (octet %2 du fichier)")
                                  .arg(Retour::TailleMaximale)
                                  .arg(Lus + i + 1));
            }
        }
        // `Lus` is the offset of the next piece in the file; the error message above adds `i + 1`
        // to it to give a position counted from 1.
        Lus += taille;
        Lecteur.addData(QByteArray(octets, static_cast<qsizetype>(taille)));
        Avance();
    }

    void Termine()
    {
        // Running out of data is normal between two pieces, and `Avance` lets it pass. Only here,
        // with no piece left to come, does it mean a truncated file.
        if (Lecteur.hasError() && Lecteur.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            throw EErreur(QStringLiteral("le fichier s'arrête avant la fin du document XML"));
        if (!RacineVue)
            throw EErreur(QStringLiteral("le fichier ne contient aucun document XML"));
    }

private:
    const TRecepteurRetour &Recepteur;
    QXmlStreamReader Lecteur;
    std::size_t Course = 0;
    std::size_t Lus = 0;
    bool RacineVue = false;
    TChemin Chemin;
    QString Texte;

    TEnteteRetour Entete;
    bool EnteteDonnee = false;
    TLotRetour Lot;
    bool LotDonne = false;
    TTransactionRetour Transaction;

    [[noreturn]] void Refuse(const QString &motif) const
    {
        throw EErreur(QStringLiteral("ligne %1, colonne %2 : %3").arg(Lecteur.lineNumber()).arg(Lecteur.columnNumber()).arg(motif));
    }

    void Avance()
    {
        // `atEnd` is also true when the data runs out. After the next `addData`, `readNext` takes
        // up where it stopped, so this loop can be left and entered again at any point of the
        // document.
        while (!Lecteur.atEnd()) {
            switch (Lecteur.readNext()) {
            case QXmlStreamReader::DTD:
                Refuse(QStringLiteral("le rapport contient une déclaration de type de document (DTD), refusée"));
            case QXmlStreamReader::EntityReference:
                Refuse(QStringLiteral("référence à l'entité « %1 », refusée").arg(Lecteur.name().toString()));
            case QXmlStreamReader::StartElement:
                Debut();
                break;
            case QXmlStreamReader::EndElement:
                Fin();
                break;
            // One text may arrive as several events, hence the appending. A comment inside a text
            // resets `Course` but does not clear `Texte`, so the length needs this second limit.
            // It is tested before the appending, so the piece that passes it is kept whole.
            case QXmlStreamReader::Characters:
                // Only leaves are kept; a text beside child elements is ignored.
                if (Texte.size() < static_cast<qsizetype>(Retour::TailleMaximale))
                    Texte += Lecteur.text();
                break;
            default:
                break;
            }
        }
        if (Lecteur.hasError() && Lecteur.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            Refuse(QStringLiteral("XML mal formé (%1)").arg(Lecteur.errorString()));
    }

    void Debut()
    {
        // Drops the text of the parent read so far, so that a leaf gets only its own.
        Texte.clear();
        if (!RacineVue) {
            RacineVue = true;
            const QString espace = Lecteur.namespaceUri().toString();
            if (Lecteur.name() != QLatin1StringView("Document") || (espace != Espace2009 && espace != Espace2019))
                Refuse(QStringLiteral("ce n'est pas un rapport d'état de paiement pain.002.001.03 ou pain.002.001.10 (élément « %1 », espace de noms « %2 »)")
                           .arg(Lecteur.name().toString(), espace));
            // Keeps what follows the last colon, for example "pain.002.001.03".
            Entete.Version = espace.mid(espace.lastIndexOf(QLatin1Char(':')) + 1);
            Chemin.Entre("Document");
            return;
        }
        // Tested before the new name is added, so the path never holds more than
        // `ProfondeurMaximale` names.
        if (Chemin.Profondeur() >= Retour::ProfondeurMaximale)
            Refuse(QStringLiteral("plus de %1 éléments imbriqués").arg(Retour::ProfondeurMaximale));
        Chemin.Entre(NomConnu(Lecteur.name()));
        if (Chemin.Taille() == 2 && !Chemin.NomEst(1, "CstmrPmtStsRpt"))
            Refuse(QStringLiteral("élément « %1 » au lieu de CstmrPmtStsRpt").arg(Lecteur.name().toString()));
        // The first batch closes the header, so that is delivered before anything of the batch.
        // The batch record then starts afresh, or values of the previous batch would remain where
        // this one has none.
        if (Chemin.Est(2, {"OrgnlPmtInfAndSts"})) {
            DonneEntete();
            Lot = TLotRetour();
            LotDonne = false;
        } else if (Chemin.Est(2, {"OrgnlPmtInfAndSts", "TxInfAndSts"})) {
            // The first transaction delivers its batch, with what has been read of it so far; for
            // the following ones `LotDonne` makes this call do nothing.
            DonneLot();
            Transaction = TTransactionRetour();
        } else if (Chemin.Taille() >= 4 && Chemin.NomEst(Chemin.Taille() - 1, "StsRsnInf")) {
            // The reason is created on opening, so that its children can fill it through
            // `RaisonCourante`. Beyond `RaisonsMaximales` reasons are only counted.
            if (TStatutRetour *statut = StatutCourant(Chemin.Taille() - 1)) {
                if (statut->Raisons.size() < TStatutRetour::RaisonsMaximales)
                    statut->Raisons.emplace_back();
                else
                    ++statut->RaisonsOmises;
            }
        }
    }

    // The status that a StsRsnInf at depth `profondeur` (the index of its
    // name in the path) belongs to.
    TStatutRetour *StatutCourant(std::size_t profondeur)
    {
        // Index 0 is Document and 1 is CstmrPmtStsRpt, so a reason of the group or of a batch sits
        // at index 3, and one of a transaction at index 4. Anywhere else the reason has no owner
        // and is ignored.
        if (profondeur == 3 && Chemin.NomEst(2, "OrgnlGrpInfAndSts"))
            return &Entete.Statut;
        if (profondeur == 3 && Chemin.NomEst(2, "OrgnlPmtInfAndSts"))
            return &Lot.Statut;
        if (profondeur == 4 && Chemin.NomEst(2, "OrgnlPmtInfAndSts") && Chemin.NomEst(3, "TxInfAndSts"))
            return &Transaction.Statut;
        return nullptr;
    }

    // The reason being read, when the path ends in StsRsnInf/`noms`.
    TRaisonRetour *RaisonCourante(std::initializer_list<const char *> noms)
    {
        const std::size_t n = Chemin.Taille();
        if (n < 4 + noms.size())
            return nullptr;
        // Index of the StsRsnInf above `noms`. For a group's Rsn/Cd the path has 6 names, so 6 - 2
        // - 1 = 3, the depth `StatutCourant` expects.
        const std::size_t profondeur = n - noms.size() - 1;
        if (!Chemin.NomEst(profondeur, "StsRsnInf") || !Chemin.Est(profondeur + 1, noms))
            return nullptr;
        TStatutRetour *statut = StatutCourant(profondeur);
        // Once a reason has been omitted, the last one stored is an earlier one; returning it
        // would let the omitted reason overwrite its code.
        if (!statut || statut->Raisons.empty() || statut->RaisonsOmises > 0)
            return nullptr;
        return &statut->Raisons.back();
    }

    void Fin()
    {
        QString texte;
        // Takes the text and leaves `Texte` empty, so that the text of a closed child does not
        // pass to its parent.
        texte.swap(Texte);
        if (TRaisonRetour *r = RaisonCourante({"Rsn", "Cd"})) {
            r->Code = texte;
        } else if (TRaisonRetour *p = RaisonCourante({"Rsn", "Prtry"})) {
            p->Code = texte;
            p->Proprietaire = true;
        } else if (TRaisonRetour *a = RaisonCourante({"AddtlInf"})) {
            // The element may be repeated: the texts are kept in document order, under the same
            // limit as the reasons.
            if (static_cast<std::size_t>(a->Textes.size()) < TStatutRetour::RaisonsMaximales)
                a->Textes << texte;
        } else if (Chemin.Est(2, {"GrpHdr", "MsgId"})) {
            Entete.MsgId = texte;
        } else if (Chemin.Est(2, {"GrpHdr", "CreDtTm"})) {
            Entete.CreDtTm = texte;
        } else if (Chemin.Taille() == 4 && Chemin.NomEst(2, "OrgnlGrpInfAndSts")) {
            if (Chemin.NomEst(3, "OrgnlMsgId"))
                Entete.OrgnlMsgId = texte;
            else if (Chemin.NomEst(3, "OrgnlMsgNmId"))
                Entete.OrgnlMsgNmId = texte;
            else if (Chemin.NomEst(3, "OrgnlCreDtTm"))
                Entete.OrgnlCreDtTm = texte;
            else if (Chemin.NomEst(3, "OrgnlNbOfTxs"))
                Entete.OrgnlNbOfTxs = texte;
            else if (Chemin.NomEst(3, "OrgnlCtrlSum"))
                Entete.OrgnlCtrlSum = texte;
            else if (Chemin.NomEst(3, "GrpSts"))
                Entete.Statut.Code = texte;
        } else if (Chemin.Taille() == 4 && Chemin.NomEst(2, "OrgnlPmtInfAndSts")) {
            // OrgnlNbOfTxs and OrgnlCtrlSum exist for the group and for the batch alike; the name
            // at index 2 decides which record they go to.
            if (Chemin.NomEst(3, "OrgnlPmtInfId"))
                Lot.OrgnlPmtInfId = texte;
            else if (Chemin.NomEst(3, "OrgnlNbOfTxs"))
                Lot.OrgnlNbOfTxs = texte;
            else if (Chemin.NomEst(3, "OrgnlCtrlSum"))
                Lot.OrgnlCtrlSum = texte;
            else if (Chemin.NomEst(3, "PmtInfSts"))
                Lot.Statut.Code = texte;
        } else if (Chemin.Taille() >= 5 && Chemin.NomEst(2, "OrgnlPmtInfAndSts") && Chemin.NomEst(3, "TxInfAndSts")) {
            // Compared from index 4 on, because the amount and the IBANs lie deeper than the
            // identifiers. CdtrAcct and DbtrAcct are what tells the two IBANs apart.
            if (Chemin.Est(4, {"OrgnlInstrId"}))
                Transaction.OrgnlInstrId = texte;
            else if (Chemin.Est(4, {"OrgnlEndToEndId"}))
                Transaction.OrgnlEndToEndId = texte;
            else if (Chemin.Est(4, {"TxSts"}))
                Transaction.Statut.Code = texte;
            else if (Chemin.Est(4, {"OrgnlTxRef", "Amt", "InstdAmt"}))
                Transaction.Montant = texte;
            else if (Chemin.Est(4, {"OrgnlTxRef", "CdtrAcct", "Id", "IBAN"}))
                Transaction.IbanCreancier = texte;
            else if (Chemin.Est(4, {"OrgnlTxRef", "DbtrAcct", "Id", "IBAN"}))
                Transaction.IbanDebiteur = texte;
        }

        // Deliveries come after the values are stored, and while the closing element is still in
        // the path, which is why `Sort` is the last step.
        if (Chemin.Est(2, {"OrgnlGrpInfAndSts"})) {
            // Nothing of the group comes after it: the header is complete.
        } else if (Chemin.Est(2, {"OrgnlPmtInfAndSts", "TxInfAndSts"})) {
            if (Recepteur.Transaction)
                Recepteur.Transaction(Lot, Transaction);
        } else if (Chemin.Est(2, {"OrgnlPmtInfAndSts"})) {
            // Delivers a batch that had no transaction; otherwise it has been given already.
            DonneLot();
        } else if (Chemin.Taille() == 2) {
            // CstmrPmtStsRpt is closing: a report without any batch delivers its header here.
            DonneEntete();
        }
        Chemin.Sort();
    }

    void DonneEntete()
    {
        // The header can be asked for by each batch and by the end of the report, but goes out
        // once. The flag is set even if the receiver takes no header.
        if (EnteteDonnee)
            return;
        EnteteDonnee = true;
        if (Recepteur.Entete)
            Recepteur.Entete(Entete);
    }

    void DonneLot()
    {
        // `Debut` resets this flag for each batch, so each is delivered once, by its first
        // transaction or by its end.
        if (LotDonne)
            return;
        LotDonne = true;
        if (Recepteur.Lot)
            Recepteur.Lot(Lot);
    }
};
} // namespace

namespace Retour
{
void LitOctets(const QByteArray &octets, const TRecepteurRetour &recepteur, std::size_t tailleBloc)
{
    TAnalyseur analyseur(recepteur);
    const auto taille = static_cast<std::size_t>(octets.size());
    // `tailleBloc` must not be 0, or the loop would not advance. The last block may be shorter: 10
    // bytes in blocks of 4 are read as 4, 4 and 2.
    for (std::size_t debut = 0; debut < taille; debut += tailleBloc)
        analyseur.Ajoute(octets.constData() + debut, std::min(tailleBloc, taille - debut));
    analyseur.Termine();
}

void Lit(const QByteArray &nom, const TRecepteurRetour &recepteur)
{
    const int fd = ::open(nom.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EErreur(QStringLiteral("impossible d'ouvrir le rapport « %1 » : %2").arg(QFile::decodeName(nom), RaisonSysteme(errno, QStringLiteral("le fichier n'existe pas"))));
    // Closes the descriptor on every way out, including the exceptions thrown by the analyser or
    // the receiver.
    struct Fermeture {
        int Fd;
        ~Fermeture() { ::close(Fd); }
    } fermeture{fd};
    struct stat etat {};
    // A folder opens read-only without error, so it gets its own message here. A failing `fstat`
    // is passed over, and the reading goes ahead.
    if (::fstat(fd, &etat) == 0 && S_ISDIR(etat.st_mode))
        throw EErreur(QStringLiteral("le rapport « %1 » est un dossier").arg(QFile::decodeName(nom)));

    TAnalyseur analyseur(recepteur);
    std::vector<char> tampon(std::size_t(1) << 16);
    for (;;) {
        const ssize_t n = ::read(fd, tampon.data(), tampon.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EErreur(QStringLiteral("impossible de lire le rapport « %1 » : %2").arg(QFile::decodeName(nom), RaisonSysteme(errno, QString())));
        }
        if (n == 0)
            break;
        analyseur.Ajoute(tampon.data(), static_cast<std::size_t>(n));
    }
    // Only at the end of the file can a document that stops short be told from one whose next
    // piece is still to come.
    analyseur.Termine();
}
} // namespace Retour
