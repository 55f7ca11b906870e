#include "_SEPA.h"

#include "CodePage.h"
#include "Erreur.h"
#include "FichierCible.h"
#include "Octets.h"

#include <array>
#include <cstring>
#include <memory>

namespace
{
// How each Windows-1252 byte goes into element text: its UTF-8 form, an
// entity, or nothing at all for the control characters XML 1.0 forbids.
struct TSequence {
    char Octets[6];
    unsigned char Longueur; // 0: forbidden in XML
};

const std::array<TSequence, 256> &TableTexte()
{
    static const std::array<TSequence, 256> table = [] {
        std::array<TSequence, 256> t{};
        for (int b = 0; b < 256; ++b) {
            TSequence &s = t[static_cast<std::size_t>(b)];
            auto pose = [&s](const char *texte) {
                s.Longueur = static_cast<unsigned char>(std::strlen(texte));
                std::memcpy(s.Octets, texte, s.Longueur);
            };
            if (b == '&')
                pose("&amp;");
            else if (b == '<')
                pose("&lt;");
            else if (b == '>')
                pose("&gt;");
            else if (b == '\r')
                pose("&#13;"); // a raw CR would reach the reader as a LF
            else if (b < 0x20 && b != '\t' && b != '\n')
                s.Longueur = 0;
            else if (b < 0x80) {
                s.Octets[0] = static_cast<char>(b);
                s.Longueur = 1;
            } else {
                const char octet = static_cast<char>(b);
                const QByteArray utf8 = CodePage::Decode(QByteArrayView(&octet, 1)).toUtf8();
                s.Longueur = static_cast<unsigned char>(utf8.size());
                std::memcpy(s.Octets, utf8.constData(), static_cast<std::size_t>(utf8.size()));
            }
        }
        return t;
    }();
    return table;
}

// True for the bytes that are copied as they are.
const std::array<bool, 256> &TableSimple()
{
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        const auto &texte = TableTexte();
        for (std::size_t b = 0; b < 256; ++b)
            t[b] = texte[b].Longueur == 1 && static_cast<unsigned char>(texte[b].Octets[0]) == b;
        return t;
    }();
    return table;
}

// XML written straight into a large buffer that is emptied into the target
// file as it fills, so the whole document never sits in memory.
class TEcrivainXML
{
public:
    explicit TEcrivainXML(TFichierCible &fichier)
        : Fichier(fichier), Tampon(new char[Capacite]), Curseur(Tampon.get()), Fin(Tampon.get() + Capacite),
          Texte(TableTexte()), Simple(TableSimple())
    {
    }

    void Brut(std::string_view texte)
    {
        Reserve(texte.size());
        std::memcpy(Curseur, texte.data(), texte.size());
        Curseur += texte.size();
    }

    void Ouvre(std::string_view balise)
    {
        Reserve(balise.size() + 2);
        *Curseur++ = '<';
        std::memcpy(Curseur, balise.data(), balise.size());
        Curseur += balise.size();
        *Curseur++ = '>';
    }

    void Ferme(std::string_view balise)
    {
        Reserve(balise.size() + 3);
        *Curseur++ = '<';
        *Curseur++ = '/';
        std::memcpy(Curseur, balise.data(), balise.size());
        Curseur += balise.size();
        *Curseur++ = '>';
    }

    // Element text: the Windows-1252 bytes in UTF-8, escaped.
    void TexteDe(std::string_view texte, std::string_view balise)
    {
        // Most values are plain ASCII: checked a word at a time (the last
        // word overlapping the one before it) and copied at once.
        if (texte.size() >= 8 && texte.size() <= 16384) {
            bool simple = true;
            std::size_t i = 0;
            for (; simple && i + 8 <= texte.size(); i += 8)
                simple = Octets::HuitSimples(Octets::Mot(texte.data() + i));
            if (simple && i < texte.size())
                simple = Octets::HuitSimples(Octets::Mot(texte.data() + texte.size() - 8));
            if (simple) {
                Reserve(texte.size());
                std::memcpy(Curseur, texte.data(), texte.size());
                Curseur += texte.size();
                return;
            }
        }
        while (!texte.empty()) {
            // Worst case: five output bytes per input byte ("&amp;", "&#13;").
            const std::size_t morceau = std::min<std::size_t>(texte.size(), 16384);
            Reserve(morceau * 6);
            std::size_t i = 0;
            while (i < morceau) {
                if (i + 8 <= morceau && Octets::HuitSimples(Octets::Mot(texte.data() + i))) {
                    std::memcpy(Curseur, texte.data() + i, 8);
                    Curseur += 8;
                    i += 8;
                    continue;
                }
                const auto b = static_cast<unsigned char>(texte[i++]);
                if (Simple[b]) {
                    *Curseur++ = static_cast<char>(b);
                    continue;
                }
                const TSequence &s = Texte[b];
                if (s.Longueur == 0)
                    throw EErreur(QStringLiteral("Caractère de contrôle (code %1) interdit en XML dans l'élément <%2>")
                                      .arg(b)
                                      .arg(QString::fromLatin1(balise.data(), static_cast<qsizetype>(balise.size()))));
                std::memcpy(Curseur, s.Octets, s.Longueur);
                Curseur += s.Longueur;
            }
            texte.remove_prefix(morceau);
        }
    }

    // An element written whatever its field holds, empty included.
    void Element(std::string_view balise, TTexte8 texte)
    {
        Ouvre(balise);
        TexteDe(texte, balise);
        Ferme(balise);
    }

    void ElementSiRenseigne(std::string_view balise, TTexte8 texte)
    {
        if (!texte.empty())
            Element(balise, texte);
    }

    void Vide()
    {
        Fichier.Ecrit(Tampon.get(), static_cast<std::size_t>(Curseur - Tampon.get()));
        Curseur = Tampon.get();
    }

private:
    static constexpr std::size_t Capacite = std::size_t(1) << 20;
    TFichierCible &Fichier;
    std::unique_ptr<char[]> Tampon;
    char *Curseur;
    char *Fin;
    const std::array<TSequence, 256> &Texte;
    const std::array<bool, 256> &Simple;

    void Reserve(std::size_t taille)
    {
        if (static_cast<std::size_t>(Fin - Curseur) < taille)
            Vide();
        // Tags and the 16 KiB text slices always fit in an emptied buffer.
    }
};

template <typename TPartie>
void EcritPartie(TEcrivainXML &x, std::string_view balise, const TPartie &partie)
{
    x.Ouvre(balise);
    x.Element("Nm", partie.Nm);
    if (!partie.Ctry.empty() || !partie.AdrLine[0].empty() || !partie.AdrLine[1].empty() || !partie.PstCd.empty() || !partie.TwnNm.empty()) {
        // The order of both schemas' postal addresses.
        x.Ouvre("PstlAdr");
        x.ElementSiRenseigne("PstCd", partie.PstCd);
        x.ElementSiRenseigne("TwnNm", partie.TwnNm);
        x.ElementSiRenseigne("Ctry", partie.Ctry);
        x.ElementSiRenseigne("AdrLine", partie.AdrLine[0]);
        x.ElementSiRenseigne("AdrLine", partie.AdrLine[1]);
        x.Ferme("PstlAdr");
    }
    x.Ferme(balise);
}

void EcritCompte(TEcrivainXML &x, std::string_view balise, TTexte8 iban)
{
    x.Ouvre(balise);
    x.Ouvre("Id");
    x.Element("IBAN", iban);
    x.Ferme("Id");
    x.Ferme(balise);
}

// The 2009 versions name the agent's BIC "BIC", the 2019 ones "BICFI". An
// empty BIC is a payment without BIC (IBAN only): the agent is then
// identified as "NOTPROVIDED", the form the schemas and the banks accept.
void EcritAgent(TEcrivainXML &x, std::string_view balise, TTexte8 bic, bool v2019)
{
    x.Ouvre(balise);
    x.Ouvre("FinInstnId");
    if (bic.empty()) {
        x.Brut("<Othr><Id>NOTPROVIDED</Id></Othr>");
    } else {
        x.Element(v2019 ? "BICFI" : "BIC", bic);
    }
    x.Ferme("FinInstnId");
    x.Ferme(balise);
}

void EcritPmtId(TEcrivainXML &x, TTexte8 instrId, TTexte8 endToEndId)
{
    x.Ouvre("PmtId");
    x.ElementSiRenseigne("InstrId", instrId);
    x.Element("EndToEndId", endToEndId);
    x.Ferme("PmtId");
}

void EcritInstdAmt(TEcrivainXML &x, TTexte8 montant)
{
    x.Brut("<InstdAmt Ccy=\"EUR\">");
    x.TexteDe(montant, "InstdAmt");
    x.Ferme("InstdAmt");
}

void EcritRmtInf(TEcrivainXML &x, TTexte8 ustrd, TTexte8 referenceCreancier)
{
    if (ustrd.empty() && referenceCreancier.empty())
        return;
    x.Ouvre("RmtInf");
    x.ElementSiRenseigne("Ustrd", ustrd);
    if (!referenceCreancier.empty()) {
        x.Brut("<Strd><CdtrRefInf><Tp><CdOrPrtry><Cd>SCOR</Cd></CdOrPrtry><Issr>ISO</Issr></Tp>");
        x.Element("Ref", referenceCreancier);
        x.Brut("</CdtrRefInf></Strd>");
    }
    x.Ferme("RmtInf");
}

void EcritNomSeul(TEcrivainXML &x, std::string_view balise, TTexte8 nom)
{
    if (nom.empty())
        return;
    x.Ouvre(balise);
    x.Element("Nm", nom);
    x.Ferme(balise);
}

// A purpose ("Purp") or category purpose ("CtgyPurp"), as a code. The
// category purpose goes where the message standard puts it: last in
// "PmtTpInf".
void EcritCodeObjet(TEcrivainXML &x, const char *balise, TTexte8 code)
{
    if (code.empty())
        return;
    x.Ouvre(balise);
    x.Element("Cd", code);
    x.Ferme(balise);
}

void EcritAmendement(TEcrivainXML &x, const TQZR_SEPA_MndtRltdInf &m, bool v2019)
{
    if (m.OrgnlMndtId.empty() && m.OrgnlCdtrSchmeId_Id.empty() && m.OrgnlDbtrAcct_IBAN.empty() && m.OrgnlDbtrAgt_Othr_Id.empty())
        return;
    x.Ouvre("AmdmntInfDtls");
    x.ElementSiRenseigne("OrgnlMndtId", m.OrgnlMndtId);
    if (!m.OrgnlCdtrSchmeId_Id.empty()) {
        x.Brut("<OrgnlCdtrSchmeId><Id><PrvtId><Othr>");
        x.Element("Id", m.OrgnlCdtrSchmeId_Id);
        x.Brut("<SchmeNm><Prtry>SEPA</Prtry></SchmeNm></Othr></PrvtId></Id></OrgnlCdtrSchmeId>");
    }
    if (!m.OrgnlDbtrAcct_IBAN.empty()) {
        EcritCompte(x, "OrgnlDbtrAcct", m.OrgnlDbtrAcct_IBAN);
    } else if (!m.OrgnlDbtrAgt_Othr_Id.empty() && !v2019) {
        x.Brut("<OrgnlDbtrAcct><Id><Othr>");
        x.Element("Id", m.OrgnlDbtrAgt_Othr_Id);
        x.Brut("</Othr></Id></OrgnlDbtrAcct>");
    }
    if (!m.OrgnlDbtrAgt_Othr_Id.empty() && v2019) {
        x.Brut("<OrgnlDbtrAgt><FinInstnId><Othr>");
        x.Element("Id", m.OrgnlDbtrAgt_Othr_Id);
        x.Brut("</Othr></FinInstnId></OrgnlDbtrAgt>");
    }
    x.Ferme("AmdmntInfDtls");
}

void EcritGrpHdr(TEcrivainXML &x, const TQZR_SEPA_GrpHdr &g)
{
    x.Ouvre("GrpHdr");
    x.Element("MsgId", g.MsgID);
    x.Element("CreDtTm", g.CreDtTm);
    x.Element("NbOfTxs", g.NbOfTxs);
    x.Element("CtrlSum", g.CtrlSum);
    x.Ouvre("InitgPty");
    x.Element("Nm", g.InitgPty.Nm);
    if (!g.InitgPty.Id.empty() || !g.InitgPty.Issr.empty()) {
        x.Ouvre("Id");
        x.Ouvre("OrgId");
        x.Ouvre("Othr");
        x.ElementSiRenseigne("Id", g.InitgPty.Id);
        x.ElementSiRenseigne("Issr", g.InitgPty.Issr);
        x.Ferme("Othr");
        x.Ferme("OrgId");
        x.Ferme("Id");
    }
    x.Ferme("InitgPty");
    x.Ferme("GrpHdr");
}

void EcritBlocVirement(TEcrivainXML &x, const TQZR_SEPA_PmtInf &p, bool v2019)
{
    x.Element("PmtInfId", p.PmtInfId);
    x.Element("PmtMtd", p.PmtMtd);
    x.ElementSiRenseigne("BtchBookg", p.BtchBookg);
    x.Element("NbOfTxs", p.NbOfTxs);
    x.Element("CtrlSum", p.CtrlSum);
    x.Ouvre("PmtTpInf");
    x.Ouvre("SvcLvl");
    x.Element("Cd", p.PmtTpInf.SvcLvl_Cd);
    x.Ferme("SvcLvl");
    if (!p.PmtTpInf.LclInstrm_Cd.empty()) {
        x.Ouvre("LclInstrm");
        x.Element("Cd", p.PmtTpInf.LclInstrm_Cd);
        x.Ferme("LclInstrm");
    }
    EcritCodeObjet(x, "CtgyPurp", p.PmtTpInf.CtgyPurp);
    x.Ferme("PmtTpInf");
    if (v2019) {
        x.Ouvre("ReqdExctnDt");
        x.Element("Dt", p.ReqdExctnDt);
        x.Ferme("ReqdExctnDt");
    } else {
        x.Element("ReqdExctnDt", p.ReqdExctnDt);
    }
    EcritPartie(x, "Dbtr", p.Dbtr);
    EcritCompte(x, "DbtrAcct", p.IBAN);
    EcritAgent(x, "DbtrAgt", p.BIC, v2019);
    x.ElementSiRenseigne("ChrgBr", p.ChrgBr); // the schema's place: after the debtor agent
}

void EcritVirement(TEcrivainXML &x, const TQZR_SEPA_CdtTrfTxInf &t, bool v2019)
{
    x.Ouvre("CdtTrfTxInf");
    EcritPmtId(x, t.InstrId, t.EndToEndId);
    x.Ouvre("Amt");
    EcritInstdAmt(x, t.InstdAmt);
    x.Ferme("Amt");
    // The creditor agent is optional: without a BIC there is none.
    if (!t.BIC.empty())
        EcritAgent(x, "CdtrAgt", t.BIC, v2019);
    EcritPartie(x, "Cdtr", t.Cdtr);
    EcritCompte(x, "CdtrAcct", t.IBAN);
    EcritNomSeul(x, "UltmtCdtr", t.UltmtCdtr_Nm);
    EcritCodeObjet(x, "Purp", t.Purp_Cd);
    EcritRmtInf(x, t.RmtInf_Ustrd, t.RmtInf_Strd_CdtrRef);
    x.Ferme("CdtTrfTxInf");
}

void EcritBlocPrelevement(TEcrivainXML &x, const TQZR_SEPA_PmtInf &p, bool v2019)
{
    x.Element("PmtInfId", p.PmtInfId);
    x.Element("PmtMtd", p.PmtMtd);
    x.ElementSiRenseigne("BtchBookg", p.BtchBookg); // the schema's place: after the method
    x.Element("NbOfTxs", p.NbOfTxs);
    x.Element("CtrlSum", p.CtrlSum);
    x.Ouvre("PmtTpInf");
    x.Ouvre("SvcLvl");
    x.Element("Cd", p.PmtTpInf.SvcLvl_Cd);
    x.Ferme("SvcLvl");
    x.Ouvre("LclInstrm");
    x.Element("Cd", p.PmtTpInf.LclInstrm_Cd);
    x.Ferme("LclInstrm");
    x.Element("SeqTp", p.PmtTpInf.SeqTp);
    EcritCodeObjet(x, "CtgyPurp", p.PmtTpInf.CtgyPurp);
    x.Ferme("PmtTpInf");
    x.Element("ReqdColltnDt", p.ReqdColltnDt);
    EcritPartie(x, "Cdtr", p.Cdtr);
    EcritCompte(x, "CdtrAcct", p.IBAN);
    EcritAgent(x, "CdtrAgt", p.BIC, v2019);
    x.ElementSiRenseigne("ChrgBr", p.ChrgBr);
    x.Ouvre("CdtrSchmeId");
    x.Ouvre("Id");
    x.Ouvre("PrvtId");
    x.Ouvre("Othr");
    x.Element("Id", p.CdtrSchmeId_Id_PrvtId_Othr_Id);
    x.Ouvre("SchmeNm");
    x.Element("Prtry", p.CdtrSchmeId_Id_PrvtId_Othr_SchmeNm_Prtry);
    x.Ferme("SchmeNm");
    x.Ferme("Othr");
    x.Ferme("PrvtId");
    x.Ferme("Id");
    x.Ferme("CdtrSchmeId");
}

void EcritPrelevement(TEcrivainXML &x, const TQZR_SEPA_DrctDbtTxInf &t, bool v2019)
{
    x.Ouvre("DrctDbtTxInf");
    EcritPmtId(x, t.InstrId, t.EndToEndId);
    EcritInstdAmt(x, t.InstdAmt);
    x.Ouvre("DrctDbtTx");
    x.Ouvre("MndtRltdInf");
    x.Element("MndtId", t.MndtRltdInf.MndtId);
    x.Element("DtOfSgntr", t.MndtRltdInf.DtOfSgntr);
    x.ElementSiRenseigne("AmdmntInd", t.MndtRltdInf.AmdmntInd);
    EcritAmendement(x, t.MndtRltdInf, v2019);
    x.ElementSiRenseigne("ElctrncSgntr", t.MndtRltdInf.ElctrncSgntr);
    x.Ferme("MndtRltdInf");
    x.Ferme("DrctDbtTx");
    EcritAgent(x, "DbtrAgt", t.BIC, v2019);
    EcritPartie(x, "Dbtr", t.Dbtr);
    EcritCompte(x, "DbtrAcct", t.IBAN);
    EcritNomSeul(x, "UltmtDbtr", t.UltmtDbtr_Nm);
    EcritCodeObjet(x, "Purp", t.Purp_Cd);
    EcritRmtInf(x, t.RmtInf_Ustrd, t.RmtInf_Strd_CdtrRef);
    x.Ferme("DrctDbtTxInf");
}

const char *EspaceDeNoms(std::int32_t mode, std::int32_t version)
{
    if (mode == 1)
        return version == 2019 ? "urn:iso:std:iso:20022:tech:xsd:pain.001.001.09" : "urn:iso:std:iso:20022:tech:xsd:pain.001.001.03";
    return version == 2019 ? "urn:iso:std:iso:20022:tech:xsd:pain.008.001.08" : "urn:iso:std:iso:20022:tech:xsd:pain.008.001.02";
}
} // namespace

struct TEcritureSEPA::TEtat {
    const TQZR_SEPA &Message;
    TFichierCible Fichier;
    TEcrivainXML X;
    bool V2019;

    TEtat(const TQZR_SEPA &message, const QByteArray &nom)
        : Message(message), Fichier(nom), X(Fichier), V2019(message.Version == 2019)
    {
    }

    std::string_view ElementMessage() const { return Message.Mode == 1 ? "CstmrCdtTrfInitn" : "CstmrDrctDbtInitn"; }
};

TEcritureSEPA::TEcritureSEPA(const TQZR_SEPA &message, const QByteArray &NomFichier)
{
    if (message.Mode != 0 && message.Mode != 1)
        throw EErreur(QStringLiteral("Type de message SEPA inconnu (%1) : 0 pour un prélèvement, 1 pour un virement").arg(message.Mode));
    if (message.Version != 2009 && message.Version != 2019)
        throw EErreur(QStringLiteral("Version SEPA inconnue (%1) : 2009 ou 2019").arg(message.Version));
    Etat = std::make_unique<TEtat>(message, NomFichier);
}

TEcritureSEPA::~TEcritureSEPA() = default;

void TEcritureSEPA::Debut()
{
    TEcrivainXML &x = Etat->X;
    x.Brut("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"");
    x.Brut(EspaceDeNoms(Etat->Message.Mode, Etat->Message.Version));
    x.Brut("\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
    x.Ouvre(Etat->ElementMessage());
    EcritGrpHdr(x, Etat->Message.GrpHdr);
}

void TEcritureSEPA::DebutBloc(const TQZR_SEPA_PmtInf &bloc)
{
    Etat->X.Ouvre("PmtInf");
    if (Etat->Message.Mode == 1)
        EcritBlocVirement(Etat->X, bloc, Etat->V2019);
    else
        EcritBlocPrelevement(Etat->X, bloc, Etat->V2019);
}

void TEcritureSEPA::Transaction(const TQZR_SEPA_CdtTrfTxInf &t)
{
    EcritVirement(Etat->X, t, Etat->V2019);
}

void TEcritureSEPA::Transaction(const TQZR_SEPA_DrctDbtTxInf &t)
{
    EcritPrelevement(Etat->X, t, Etat->V2019);
}

void TEcritureSEPA::FinBloc()
{
    Etat->X.Ferme("PmtInf");
}

void TEcritureSEPA::Fin()
{
    TEcrivainXML &x = Etat->X;
    x.Ferme(Etat->ElementMessage());
    x.Brut("</Document>\n");
    x.Vide();
    Etat->Fichier.Valide();
}

TQZR_SEPA::TQZR_SEPA(std::int32_t LMode)
    : Mode(LMode)
{
}

TTexte8 TQZR_SEPA::Garde(const QByteArray &octets)
{
    Tampons.push_back(octets);
    const QByteArray &garde = Tampons.back();
    return std::string_view(garde.constData(), static_cast<std::size_t>(garde.size()));
}

bool TQZR_SEPA::Run(const QByteArray &NomFichier)
{
    try {
        TEcritureSEPA ecriture(*this, NomFichier);
        ecriture.Debut();
        for (const TQZR_SEPA_PmtInf &p : PmtInf) {
            ecriture.DebutBloc(p);
            if (Mode == 1) {
                for (const TQZR_SEPA_CdtTrfTxInf &t : p.CdtTrfTxInf)
                    ecriture.Transaction(t);
            } else {
                for (const TQZR_SEPA_DrctDbtTxInf &t : p.DrctDbtTxInf)
                    ecriture.Transaction(t);
            }
            ecriture.FinBloc();
        }
        ecriture.Fin();
        return true;
    } catch (const std::bad_alloc &) {
        NumeroErreur = 1;
        MessageErreur = CodePage::Encode(QStringLiteral("Mémoire insuffisante pour écrire le fichier XML"));
    } catch (const std::exception &e) {
        NumeroErreur = 1;
        MessageErreur = CodePage::Encode(MessageDe(e));
    } catch (...) {
        NumeroErreur = 1;
        MessageErreur = CodePage::Encode(QStringLiteral("Erreur inconnue lors de l'écriture du fichier XML"));
    }
    return false;
}
