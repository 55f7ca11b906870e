#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <vector>

// A bank's customer payment status report (pain.002.001.03, answering the
// 2009 messages, or pain.002.001.10, answering the 2019 ones), read as it
// streams by, in constant memory whatever its size. The report comes from
// outside: a document type declaration (and with it every entity) is
// refused, no external resource is ever fetched, every run of bytes between
// two angle brackets is bounded (`TailleMaximale`) and so is the nesting of
// elements, so that no element, text or name can grow the memory.

// One reason given with a status: an ISO code (`Cd`) or the bank's own
// (`Prtry`), and the texts the bank added.
struct TRaisonRetour {
    QString Code;
    bool Proprietaire = false;
    QStringList Textes;
};

// A status with its reasons; at most `RaisonsMaximales` reasons of at most
// `RaisonsMaximales` texts each are kept, the others counted.
struct TStatutRetour {
    static constexpr std::size_t RaisonsMaximales = 8;
    QString Code;
    std::vector<TRaisonRetour> Raisons;
    std::size_t RaisonsOmises = 0;
};

struct TEnteteRetour {
    QString Version; // "pain.002.001.03" or "pain.002.001.10"
    QString MsgId;
    QString CreDtTm;
    QString OrgnlMsgId;
    QString OrgnlMsgNmId;
    QString OrgnlCreDtTm;
    QString OrgnlNbOfTxs;
    QString OrgnlCtrlSum;
    TStatutRetour Statut; // GrpSts
};

struct TLotRetour {
    QString OrgnlPmtInfId;
    QString OrgnlNbOfTxs;
    QString OrgnlCtrlSum;
    TStatutRetour Statut; // PmtInfSts
};

struct TTransactionRetour {
    QString OrgnlInstrId;
    QString OrgnlEndToEndId;
    TStatutRetour Statut;  // TxSts
    QString Montant;       // OrgnlTxRef/Amt/InstdAmt, when given
    QString IbanCreancier; // OrgnlTxRef/CdtrAcct/Id/IBAN
    QString IbanDebiteur;  // OrgnlTxRef/DbtrAcct/Id/IBAN
};

// What the reader hands on, in document order: the header once the original
// group's status is read (before any block), each block once its own status
// is read (before its first transaction), each transaction once complete.
struct TRecepteurRetour {
    std::function<void(const TEnteteRetour &)> Entete;
    std::function<void(const TLotRetour &)> Lot;
    std::function<void(const TLotRetour &, const TTransactionRetour &)> Transaction;
};

namespace Retour
{
constexpr std::size_t TailleMaximale = 65536; // bytes between two angle brackets
constexpr int ProfondeurMaximale = 64;        // nested elements

// Reads the report file `nom` (a name in the file system's own bytes).
// Throws EErreur with a French reason: the file cannot be read, is not
// well-formed XML, holds a DTD, breaks a bound, or is not a pain.002 report.
void Lit(const QByteArray &nom, const TRecepteurRetour &recepteur);

// The same from bytes in memory, `tailleBloc` bytes at a time.
void LitOctets(const QByteArray &octets, const TRecepteurRetour &recepteur, std::size_t tailleBloc = 1 << 16);
} // namespace Retour
