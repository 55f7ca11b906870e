#include "Retour.h"

#include "CodesRaison.h"
#include "Erreur.h"
#include "RaisonSysteme.h"

#include <QFile>
#include <QStringList>

#include <libxml/xmlreader.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const QString Espace2009 = QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.002.001.03");
const QString Espace2019 = QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.002.001.10");

// The names of the elements the reader looks at; any other is "".
constexpr std::array<std::string_view, 32> NomsConnus{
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

const char *NomConnu(std::string_view nom)
{
    for (std::size_t i = 1; i < NomsConnus.size(); ++i)
        if (nom == NomsConnus[i])
            return NomsConnus[i].data(); // a literal: ends with its NUL
    return NomsConnus[0].data();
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
        if (Noms.size() != debut + noms.size())
            return false;
        std::size_t i = debut;
        for (const char *n : noms)
            if (std::strcmp(Noms[i++], n) != 0)
                return false;
        return true;
    }
    bool NomEst(std::size_t i, const char *nom) const { return std::strcmp(Noms[i], nom) == 0; }
    std::size_t Taille() const { return Noms.size(); }

private:
    std::vector<const char *> Noms;
};

// The source of the document's bytes: fills `tampon` with at most `taille`
// bytes, returns how many, 0 at the end; throws EErreur.
using TLecture = std::function<std::size_t(char *tampon, std::size_t taille)>;

class TAnalyseur
{
public:
    explicit TAnalyseur(const TRecepteurRetour &recepteur)
        : Recepteur(recepteur)
    {
    }

    void Lit(TLecture lecture)
    {
        Lecture = std::move(lecture);
        // Entities are left as references (no XML_PARSE_NOENT), no DTD is
        // loaded (no XML_PARSE_DTDLOAD), nothing is fetched from the network;
        // libxml2's own limits on a text node and on entity amplification
        // stay on (no XML_PARSE_HUGE).
        const std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)> lecteur(
            xmlReaderForIO(&TAnalyseur::LitBloc, nullptr, this, nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT), xmlFreeTextReader);
        if (!lecteur)
            throw std::bad_alloc();
        Lecteur = lecteur.get();
        xmlTextReaderSetStructuredErrorHandler(Lecteur, &TAnalyseur::ErreurXml, this);
        int resultat;
        while ((resultat = xmlTextReaderRead(Lecteur)) == 1) {
            switch (xmlTextReaderNodeType(Lecteur)) {
            case XML_READER_TYPE_DOCUMENT_TYPE:
                Refuse(QStringLiteral("le rapport contient une déclaration de type de document (DTD), refusée"));
            case XML_READER_TYPE_ENTITY_REFERENCE:
                Refuse(QStringLiteral("référence à une entité, refusée"));
            case XML_READER_TYPE_COMMENT:
            case XML_READER_TYPE_PROCESSING_INSTRUCTION:
                // libxml2 keeps them in the tree until their parent ends:
                // bounded, whatever comes between elements.
                Annexes += 64 + static_cast<std::size_t>(xmlStrlen(xmlTextReaderConstValue(Lecteur)));
                if (Annexes > Retour::TailleMaximale)
                    Refuse(QStringLiteral("plus de %1 octets de commentaires ou d'instructions de traitement, ce qui n'est pas un rapport de banque").arg(Retour::TailleMaximale));
                break;
            case XML_READER_TYPE_ELEMENT:
                Debut();
                if (xmlTextReaderIsEmptyElement(Lecteur))
                    Fin();
                break;
            case XML_READER_TYPE_END_ELEMENT:
                Fin();
                break;
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_CDATA:
            case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
                // Only leaves are kept; a text beside child elements is ignored.
                if (Texte.size() < static_cast<qsizetype>(Retour::TailleMaximale))
                    Texte += QString::fromUtf8(reinterpret_cast<const char *>(xmlTextReaderConstValue(Lecteur)));
                break;
            default:
                break;
            }
        }
        if (!ErreurLecture.isEmpty())
            throw EErreur(ErreurLecture);
        if (resultat < 0 || !ErreurDocument.isEmpty()) {
            if (Tronque)
                throw EErreur(QStringLiteral("le fichier s'arrête avant la fin du document XML (%1)").arg(ErreurDocument));
            throw EErreur(QStringLiteral("XML mal formé (%1)").arg(ErreurDocument));
        }
        if (!RacineVue)
            throw EErreur(QStringLiteral("le fichier ne contient aucun document XML"));
    }

private:
    const TRecepteurRetour &Recepteur;
    TLecture Lecture;
    xmlTextReaderPtr Lecteur = nullptr;
    QString ErreurLecture;  // a bound broken or the file unreadable: told as it is
    QString ErreurDocument; // libxml2's first error
    bool FinAtteinte = false;
    bool Tronque = false; // libxml2's error says the document stops short
    std::size_t Course = 0;
    std::size_t Lus = 0;
    // How much of "<!DOCTYPE" the last bytes matched.
    std::size_t Doctype = 0;
    // The XML declaration's first bytes (zero bytes left out), until it is judged.
    std::string Declaration;
    bool DeclarationJugee = false;
    std::size_t Annexes = 0; // bytes of the comments and processing instructions
    bool RacineVue = false;
    TChemin Chemin;
    QString Texte;

    TEnteteRetour Entete;
    bool EnteteDonnee = false;
    TLotRetour Lot;
    bool LotDonne = false;
    TTransactionRetour Transaction;
    TRaisonRetour Raison; // the StsRsnInf being read

    // Called by libxml2, which is C: nothing may be thrown through it.
    static int LitBloc(void *contexte, char *tampon, int taille) noexcept
    {
        auto *a = static_cast<TAnalyseur *>(contexte);
        try {
            const std::size_t n = a->Lecture(tampon, static_cast<std::size_t>(taille));
            if (n == 0)
                a->FinAtteinte = true;
            a->Verifie(tampon, n);
            return static_cast<int>(n);
        } catch (const std::exception &e) {
            a->ErreurLecture = MessageDe(e);
            return -1;
        }
    }

    static void ErreurXml(void *contexte, xmlErrorPtr erreur) noexcept
    {
        auto *a = static_cast<TAnalyseur *>(contexte);
        if (!a->ErreurDocument.isEmpty() || !erreur || erreur->level < XML_ERR_ERROR)
            return;
        // At the end of the bytes, an element or a tag left open.
        a->Tronque = a->FinAtteinte
            && (erreur->code == XML_ERR_TAG_NOT_FINISHED || erreur->code == XML_ERR_DOCUMENT_EMPTY || erreur->code == XML_ERR_GT_REQUIRED
                || erreur->code == XML_ERR_LTSLASH_REQUIRED || erreur->code == XML_ERR_DOCUMENT_END);
        try {
            a->ErreurDocument = QStringLiteral("ligne %1 : %2").arg(erreur->line).arg(QString::fromUtf8(erreur->message ? erreur->message : "").trimmed());
        } catch (...) {
        }
    }

    // The encoding the XML declaration names: one where "<!DOCTYPE" is
    // written in the bytes the guard below reads (UTF-8, UTF-16, Latin ones),
    // never UTF-7 or an EBCDIC page, which would carry it past the guard.
    void JugeDeclaration(char c)
    {
        if (Declaration.empty() && (c == '\xEF' || c == '\xBB' || c == '\xBF' || c == '\xFF' || c == '\xFE'))
            return; // a byte order mark
        Declaration.push_back(c);
        static constexpr std::string_view Debut = "<?xml";
        if (Declaration.size() <= Debut.size()) {
            if (Declaration != Debut.substr(0, Declaration.size()))
                DeclarationJugee = true; // no declaration: UTF-8 or UTF-16 by the bytes
            return;
        }
        if (Declaration.size() < 512 && Declaration.find("?>") == std::string::npos)
            return;
        DeclarationJugee = true;
        const std::size_t mot = Declaration.find("encoding");
        if (mot == std::string::npos)
            return;
        const std::size_t guillemet = Declaration.find_first_of("\"'", mot);
        const std::size_t fin = guillemet == std::string::npos ? std::string::npos : Declaration.find(Declaration[guillemet], guillemet + 1);
        if (fin == std::string::npos)
            throw EErreur(QStringLiteral("déclaration XML illisible"));
        const QString codage = QString::fromLatin1(Declaration.substr(guillemet + 1, fin - guillemet - 1)).toUpper();
        static const QStringList Admis{QStringLiteral("UTF-8"), QStringLiteral("UTF8"), QStringLiteral("UTF-16"), QStringLiteral("UTF-16LE"),
                                       QStringLiteral("UTF-16BE"), QStringLiteral("ISO-8859-1"), QStringLiteral("ISO-8859-15"),
                                       QStringLiteral("LATIN1"), QStringLiteral("US-ASCII"), QStringLiteral("ASCII"), QStringLiteral("WINDOWS-1252")};
        if (!Admis.contains(codage))
            throw EErreur(QStringLiteral("le rapport déclare l'encodage « %1 », refusé (UTF-8, UTF-16 ou ISO-8859-1 attendu)").arg(codage));
    }

    // The bounds, on the bytes before libxml2 sees them: no run of more than
    // TailleMaximale bytes between two angle brackets, no document type
    // declaration (refused here so that libxml2 never reads its entities).
    void Verifie(const char *octets, std::size_t taille)
    {
        static constexpr std::string_view MotDoctype = "<!DOCTYPE";
        for (std::size_t i = 0; i < taille; ++i) {
            const char c = octets[i];
            if (!DeclarationJugee && c != '\0')
                JugeDeclaration(c);
            // The zero bytes of UTF-16 between the letters do not hide the word.
            if (c == MotDoctype[Doctype]) {
                if (++Doctype == MotDoctype.size())
                    throw EErreur(QStringLiteral("octet %1 du fichier : le rapport contient une déclaration de type de document (DTD), refusée").arg(Lus + i + 1));
            } else if (c != '\0') {
                Doctype = c == '<' ? 1 : 0;
            }
            if (c == '<' || c == '>') {
                Course = 0;
            } else if (++Course > Retour::TailleMaximale) {
                throw EErreur(QStringLiteral("octet %1 du fichier : un élément, un texte ou un nom dépasse %2 octets").arg(Lus + i + 1).arg(Retour::TailleMaximale));
            }
        }
        Lus += taille;
    }

    [[noreturn]] void Refuse(const QString &motif) const
    {
        throw EErreur(QStringLiteral("ligne %1 : %2").arg(xmlTextReaderGetParserLineNumber(Lecteur)).arg(motif));
    }

    std::string_view Nom() const
    {
        const xmlChar *nom = xmlTextReaderConstLocalName(Lecteur);
        return nom ? std::string_view(reinterpret_cast<const char *>(nom)) : std::string_view();
    }

    static QString Utf8(const xmlChar *texte) { return texte ? QString::fromUtf8(reinterpret_cast<const char *>(texte)) : QString(); }

    void Debut()
    {
        Texte.clear();
        if (!RacineVue) {
            RacineVue = true;
            const QString espace = Utf8(xmlTextReaderConstNamespaceUri(Lecteur));
            if (Nom() != "Document" || (espace != Espace2009 && espace != Espace2019))
                Refuse(QStringLiteral("ce n'est pas un rapport d'état de paiement pain.002.001.03 ou pain.002.001.10 (élément « %1 », espace de noms « %2 »)")
                           .arg(Utf8(xmlTextReaderConstLocalName(Lecteur)), espace));
            Entete.Version = espace.mid(espace.lastIndexOf(QLatin1Char(':')) + 1);
            Chemin.Entre("Document");
            return;
        }
        if (Chemin.Profondeur() >= Retour::ProfondeurMaximale)
            Refuse(QStringLiteral("plus de %1 éléments imbriqués").arg(Retour::ProfondeurMaximale));
        Chemin.Entre(NomConnu(Nom()));
        if (Chemin.Taille() == 2 && !Chemin.NomEst(1, "CstmrPmtStsRpt"))
            Refuse(QStringLiteral("élément « %1 » au lieu de CstmrPmtStsRpt").arg(Utf8(xmlTextReaderConstLocalName(Lecteur))));
        if (Chemin.Est(2, {"OrgnlPmtInfAndSts"})) {
            DonneEntete();
            Lot = TLotRetour();
            LotDonne = false;
        } else if (Chemin.Est(2, {"OrgnlPmtInfAndSts", "TxInfAndSts"})) {
            DonneLot();
            Transaction = TTransactionRetour();
        } else if (Chemin.Taille() >= 4 && Chemin.NomEst(Chemin.Taille() - 1, "StsRsnInf")) {
            Raison = TRaisonRetour();
        }
    }

    // The status that a StsRsnInf at depth `profondeur` (the index of its
    // name in the path) belongs to.
    TStatutRetour *StatutCourant(std::size_t profondeur)
    {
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
        const std::size_t profondeur = n - noms.size() - 1;
        if (!Chemin.NomEst(profondeur, "StsRsnInf") || !Chemin.Est(profondeur + 1, noms))
            return nullptr;
        if (!StatutCourant(profondeur))
            return nullptr;
        return &Raison;
    }

    // A StsRsnInf ends: its reason joins its status, unless it gives none
    // (no code, no text: only the bank's name), which is no reason at all.
    void DonneRaison(std::size_t profondeur)
    {
        TStatutRetour *statut = StatutCourant(profondeur);
        if (!statut)
            return;
        const bool texte = std::any_of(Raison.Textes.begin(), Raison.Textes.end(), [](const QString &t) { return !t.trimmed().isEmpty(); });
        if (Raison.Code.isEmpty() && !texte)
            return;
        if (statut->Raisons.size() < TStatutRetour::RaisonsMaximales)
            statut->Raisons.push_back(std::move(Raison));
        else
            ++statut->RaisonsOmises;
        Raison = TRaisonRetour();
    }

    void Fin()
    {
        QString texte;
        texte.swap(Texte);
        if (TRaisonRetour *r = RaisonCourante({"Rsn", "Cd"})) {
            r->Code = texte;
        } else if (TRaisonRetour *p = RaisonCourante({"Rsn", "Prtry"})) {
            p->Code = texte;
            p->Proprietaire = true;
        } else if (TRaisonRetour *a = RaisonCourante({"AddtlInf"})) {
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
                LitStatut(Entete.Statut, texte, QStringLiteral("du fichier (GrpSts)"));
        } else if (Chemin.Taille() == 4 && Chemin.NomEst(2, "OrgnlPmtInfAndSts")) {
            if (Chemin.NomEst(3, "OrgnlPmtInfId"))
                Lot.OrgnlPmtInfId = texte;
            else if (Chemin.NomEst(3, "OrgnlNbOfTxs"))
                Lot.OrgnlNbOfTxs = texte;
            else if (Chemin.NomEst(3, "OrgnlCtrlSum"))
                Lot.OrgnlCtrlSum = texte;
            else if (Chemin.NomEst(3, "PmtInfSts"))
                LitStatut(Lot.Statut, texte, QStringLiteral("du lot « %1 » (PmtInfSts)").arg(Montre(Lot.OrgnlPmtInfId)));
        } else if (Chemin.Taille() >= 5 && Chemin.NomEst(2, "OrgnlPmtInfAndSts") && Chemin.NomEst(3, "TxInfAndSts")) {
            if (Chemin.Est(4, {"OrgnlInstrId"}))
                Transaction.OrgnlInstrId = texte;
            else if (Chemin.Est(4, {"OrgnlEndToEndId"}))
                Transaction.OrgnlEndToEndId = texte;
            else if (Chemin.Est(4, {"TxSts"}))
                LitStatut(Transaction.Statut, texte,
                          QStringLiteral("de la transaction « %1 » du lot « %2 » (TxSts)").arg(Montre(Transaction.OrgnlEndToEndId), Montre(Lot.OrgnlPmtInfId)), true);
            else if (Chemin.Est(4, {"OrgnlTxRef", "Amt", "InstdAmt"}))
                Transaction.Montant = texte;
            else if (Chemin.Est(4, {"OrgnlTxRef", "CdtrAcct", "Id", "IBAN"}))
                Transaction.IbanCreancier = texte;
            else if (Chemin.Est(4, {"OrgnlTxRef", "DbtrAcct", "Id", "IBAN"}))
                Transaction.IbanDebiteur = texte;
        }

        if (Chemin.Taille() >= 4 && Chemin.NomEst(Chemin.Taille() - 1, "StsRsnInf")) {
            DonneRaison(Chemin.Taille() - 1);
        } else if (Chemin.Est(2, {"OrgnlGrpInfAndSts"})) {
            // Nothing of the group comes after it: the header is complete.
        } else if (Chemin.Est(2, {"OrgnlPmtInfAndSts", "TxInfAndSts"})) {
            if (Recepteur.Transaction)
                Recepteur.Transaction(Lot, Transaction);
        } else if (Chemin.Est(2, {"OrgnlPmtInfAndSts"})) {
            DonneLot();
        } else if (Chemin.Taille() == 2) {
            DonneEntete();
        }
        Chemin.Sort();
    }

    // A text of the report in a message: on one line, at most 40 characters.
    static QString Montre(const QString &texte)
    {
        QString t = texte.size() > 40 ? texte.left(40) + QStringLiteral("...") : texte;
        for (QChar &c : t)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = QLatin1Char(' ');
        return t;
    }

    // A status element: a code of the list, exactly as the schema writes it
    // (its code types keep blanks: " RJCT " is no code, nor "rjct"). A code
    // the list does not hold cannot be told accepted or not: the report is
    // refused, never read as pending; so is PART, a block's or a file's, on a
    // transaction. The same element twice keeps the worse.
    void LitStatut(TStatutRetour &statut, const QString &code, const QString &ou, bool transaction = false)
    {
        if (!CodesRaison::Connu(code)) {
            QString indice;
            if (CodesRaison::Connu(code.trimmed().toUpper()))
                indice = QStringLiteral(" (un code s'écrit en capitales, sans blanc : %1)").arg(code.trimmed().toUpper());
            const QString montre = Montre(code);
            Refuse(QStringLiteral("%1 %2 n'est pas un code de statut ISO 20022 connu (ACCP, ACTC, ACSC, PART, PDNG, RCVD, RJCT, CANC, BLCK...)%3 : "
                                  "on ne peut pas dire si ces paiements sont exécutés ; demandez à la banque un rapport conforme")
                       .arg(code.isEmpty() ? QStringLiteral("le statut vide") : QStringLiteral("le statut « %1 »").arg(montre), ou, indice));
        }
        if (transaction && code == QLatin1StringView("PART"))
            Refuse(QStringLiteral("le statut « PART » %1 est celui d'un lot ou d'un fichier, pas d'une transaction : on ne peut pas dire si ce paiement est exécuté ; "
                                  "demandez à la banque un rapport conforme")
                       .arg(ou));
        statut.Code = statut.Code.isEmpty() ? code : CodesRaison::Pire(statut.Code, code);
    }

    void DonneEntete()
    {
        if (EnteteDonnee)
            return;
        EnteteDonnee = true;
        if (Recepteur.Entete)
            Recepteur.Entete(Entete);
    }

    void DonneLot()
    {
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
    std::size_t position = 0;
    TAnalyseur(recepteur).Lit([&](char *tampon, std::size_t taille) {
        const std::size_t n = std::min({taille, tailleBloc, static_cast<std::size_t>(octets.size()) - position});
        std::memcpy(tampon, octets.constData() + position, n);
        position += n;
        return n;
    });
}

void Lit(const QByteArray &nom, const TRecepteurRetour &recepteur)
{
    // Opened without blocking: a named pipe with no writer would hold the
    // open for ever. Read once, a pipe with a writer is read whole; without
    // one, it reads as an empty report.
    const int fd = ::open(nom.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw EErreur(QStringLiteral("impossible d'ouvrir le rapport « %1 » : %2").arg(QFile::decodeName(nom), RaisonSysteme(errno, QStringLiteral("le fichier n'existe pas"))));
    struct Fermeture {
        int Fd;
        ~Fermeture() { ::close(Fd); }
    } fermeture{fd};
    if (const int drapeaux = ::fcntl(fd, F_GETFL); drapeaux < 0 || ::fcntl(fd, F_SETFL, drapeaux & ~O_NONBLOCK) != 0)
        throw EErreur(QStringLiteral("impossible de lire le rapport « %1 » : %2").arg(QFile::decodeName(nom), RaisonSysteme(errno, QString())));
    struct stat etat {};
    if (::fstat(fd, &etat) == 0 && S_ISDIR(etat.st_mode))
        throw EErreur(QStringLiteral("le rapport « %1 » est un dossier").arg(QFile::decodeName(nom)));
    TAnalyseur(recepteur).Lit([&](char *tampon, std::size_t taille) {
        for (;;) {
            const ssize_t n = ::read(fd, tampon, taille);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                throw EErreur(QStringLiteral("impossible de lire le rapport « %1 » : %2").arg(QFile::decodeName(nom), RaisonSysteme(errno, QString())));
        }
    });
}
} // namespace Retour
