#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

// The SEPA message model: one class per block of the ISO 20022 customer
// credit transfer initiation and customer direct debit initiation, in their
// 2009 versions (pain.001.001.03, pain.008.001.02) or their 2019 versions
// (pain.001.001.09, pain.008.001.08), every field named after the tag (or the
// path of tags) it feeds. The model checks nothing: it carries text.
//
// Every text field is 8-bit text in the system code page (Windows-1252). A
// field does not own its bytes: it views a buffer that the message keeps
// alive (`TQZR_SEPA::Garde`) or a literal, so that a tree of a million
// transactions costs no allocation per field. Owned blocks are held by value:
// each is created with its owner and freed with it.
//
// The view is twelve bytes rather than a string_view's sixteen: a debit holds
// fifteen fields, and a million of them then take 180 MB instead of 240 MB.
#pragma pack(push, 4)
class TTexte8
{
public:
    constexpr TTexte8() = default;
    constexpr TTexte8(const char *texte)
        : TTexte8(std::string_view(texte))
    {
    }
    constexpr TTexte8(std::string_view texte)
        : Donnees(texte.data()), Taille(static_cast<std::uint32_t>(texte.size()))
    {
        if (texte.size() > UINT32_MAX)
            throw std::length_error("valeur de plus de 4 Go");
    }

    constexpr operator std::string_view() const { return std::string_view(Donnees, Taille); }
    constexpr bool empty() const { return Taille == 0; }
    constexpr std::size_t size() const { return Taille; }
    constexpr const char *data() const { return Donnees; }

private:
    const char *Donnees = "";
    std::uint32_t Taille = 0;
};
#pragma pack(pop)

class TQZR_SEPA_InitgPty
{
public:
    TTexte8 Nm;
    TTexte8 Id;
    TTexte8 Issr;
};

class TQZR_SEPA_GrpHdr
{
public:
    TTexte8 MsgID;
    TTexte8 CreDtTm;
    TTexte8 BtchBookg;
    TTexte8 NbOfTxs;
    TTexte8 Grpg;
    TTexte8 CtrlSum;
    TQZR_SEPA_InitgPty InitgPty;
};

class TQZR_SEPA_PmtTpInf
{
public:
    TTexte8 InstrPrty;
    TTexte8 SvcLvl_Cd;
    TTexte8 LclInstrm_Cd;
    TTexte8 SeqTp;
    TTexte8 CtgyPurp;
};

class TQZR_SEPA_Cdtr
{
public:
    TTexte8 Nm;
    TTexte8 AdrLine[2];
    TTexte8 Ctry;
    TTexte8 PstCd; // postcode and town: with Ctry and one AdrLine, a hybrid address
    TTexte8 TwnNm;
};

class TQZR_SEPA_Dbtr
{
public:
    TTexte8 Nm;
    TTexte8 AdrLine[2];
    TTexte8 Ctry;
    TTexte8 PstCd; // postcode and town: with Ctry and one AdrLine, a hybrid address
    TTexte8 TwnNm;
};

class TQZR_SEPA_MndtRltdInf
{
public:
    TTexte8 MndtId;
    TTexte8 DtOfSgntr;
    TTexte8 AmdmntInd;
    TTexte8 ElctrncSgntr;
    // Amendment details, written when AmdmntInd is "true" and one is given.
    TTexte8 OrgnlMndtId;
    TTexte8 OrgnlCdtrSchmeId_Id;
    TTexte8 OrgnlDbtrAcct_IBAN;
    // "SMNDA", the debtor changed bank: in the original debtor agent (2019),
    // in the original debtor account's other identification (2009).
    TTexte8 OrgnlDbtrAgt_Othr_Id;
};

class TQZR_SEPA_DrctDbtTxInf
{
public:
    TTexte8 InstrId;
    TTexte8 EndToEndId;
    TTexte8 InstdAmt;
    TQZR_SEPA_MndtRltdInf MndtRltdInf;
    TTexte8 Id;
    TTexte8 IdTp;
    TTexte8 BIC; // debtor agent; empty: no BIC given ("NOTPROVIDED")
    TQZR_SEPA_Dbtr Dbtr;
    TTexte8 IBAN;                // debtor account
    TTexte8 RmtInf_Ustrd;        // unstructured remittance information
    TTexte8 RmtInf_Strd_CdtrRef; // ISO 11649 creditor reference (type SCOR, issuer ISO)
    TTexte8 UltmtDbtr_Nm;
    TTexte8 Purp_Cd;
};

class TQZR_SEPA_CdtTrfTxInf
{
public:
    TTexte8 InstrId;
    TTexte8 EndToEndId;
    TTexte8 InstdAmt;
    TTexte8 Amt;
    TTexte8 CcyOfTrf;
    TQZR_SEPA_Cdtr Cdtr;
    TTexte8 BIC;                 // creditor agent; empty: no agent written
    TTexte8 IBAN;                // creditor account
    TTexte8 RmtInf_Ustrd;        // unstructured remittance information
    TTexte8 RmtInf_Strd_CdtrRef; // ISO 11649 creditor reference (type SCOR, issuer ISO)
    TTexte8 UltmtCdtr_Nm;
    TTexte8 Purp_Cd;
};

class TQZR_SEPA_PmtInf
{
public:
    TTexte8 PmtInfId;
    TTexte8 PmtMtd;
    TTexte8 BtchBookg;
    TTexte8 NbOfTxs;
    TTexte8 CtrlSum;
    TQZR_SEPA_PmtTpInf PmtTpInf;
    TTexte8 ReqdColltnDt; // direct debit
    TTexte8 ReqdExctnDt;  // credit transfer
    TQZR_SEPA_Cdtr Cdtr;  // ordering party of a direct debit
    TQZR_SEPA_Dbtr Dbtr;  // ordering party of a credit transfer
    TTexte8 IBAN;         // account of the ordering party
    TTexte8 BIC;          // agent of the ordering party; empty: "NOTPROVIDED"
    TTexte8 ChrgBr;
    TTexte8 CdtrSchmeId_Id_PrvtId_Othr_Id;
    TTexte8 CdtrSchmeId_Id_PrvtId_Othr_SchmeNm_Prtry;
    // A transaction is filled completely before it is appended; the list owns it.
    std::vector<TQZR_SEPA_DrctDbtTxInf> DrctDbtTxInf;
    std::vector<TQZR_SEPA_CdtTrfTxInf> CdtTrfTxInf;
};

class TQZR_SEPA
{
public:
    // 0: direct debit; 1: credit transfer.
    explicit TQZR_SEPA(std::int32_t LMode);

    TQZR_SEPA(const TQZR_SEPA &) = delete;
    TQZR_SEPA &operator=(const TQZR_SEPA &) = delete;

    std::int32_t Mode;
    // 2009: pain.001.001.03 / pain.008.001.02; 2019: pain.001.001.09 /
    // pain.008.001.08 (agents as "BICFI", the execution date inside "Dt").
    std::int32_t Version = 2009;
    TQZR_SEPA_GrpHdr GrpHdr;
    // Payment blocks in output order; a block is filled before it is appended.
    std::vector<TQZR_SEPA_PmtInf> PmtInf;
    std::int32_t NumeroErreur = 0;
    QByteArray MessageErreur; // 8-bit text of the last failure of Run

    // Keeps `octets` as long as the message lives and returns a view of them,
    // for fields to view (the whole source text, or a computed value).
    TTexte8 Garde(const QByteArray &octets);

    // Writes the tree as a UTF-8 XML file named `NomFichier` (the file system's
    // own bytes). The file appears only complete: it is written beside its
    // target under a temporary name and renamed over it at the end, so a
    // failure leaves no new file and an existing one untouched. Returns false
    // on failure, with NumeroErreur 1 and the reason in MessageErreur; never
    // throws.
    bool Run(const QByteArray &NomFichier);

private:
    std::vector<QByteArray> Tampons;
};

// Writes a message to its file as it goes, for a message whose transactions
// are too many to hold: the frame, the group header and each payment block
// come from the model, the transactions one at a time. The file appears only
// at `Fin`, complete and flushed to disk; a writer destroyed before leaves no
// file. Every failure throws EErreur.
class TEcritureSEPA
{
public:
    // Checks the message's mode and version and creates the temporary file.
    TEcritureSEPA(const TQZR_SEPA &message, const QByteArray &NomFichier);
    ~TEcritureSEPA();
    TEcritureSEPA(const TEcritureSEPA &) = delete;
    TEcritureSEPA &operator=(const TEcritureSEPA &) = delete;

    // The declaration, the document and message elements, the group header.
    void Debut();
    // A payment block's own elements; its transactions follow.
    void DebutBloc(const TQZR_SEPA_PmtInf &bloc);
    void Transaction(const TQZR_SEPA_CdtTrfTxInf &t);
    void Transaction(const TQZR_SEPA_DrctDbtTxInf &t);
    void FinBloc();
    // Closes the document and puts the file in place of its target.
    void Fin();

private:
    struct TEtat;
    std::unique_ptr<TEtat> Etat;
};
