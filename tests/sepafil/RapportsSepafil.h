#pragma once

// Payment status reports (pain.002) as a bank would send them, built by the
// tests, in the 2009 (pain.002.001.03) or 2019 (pain.002.001.10) version.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamWriter>

namespace RapportsSepafil
{
// A text of a report, written in the tests as a UTF-8 literal.
struct TTexte {
    QString Valeur;
    TTexte() = default;
    TTexte(const char *texte)
        : Valeur(QString::fromUtf8(texte))
    {
    }
    TTexte(const QString &texte)
        : Valeur(texte)
    {
    }
    TTexte(const QByteArray &texte)
        : Valeur(QString::fromLatin1(texte))
    {
    }
    bool isEmpty() const { return Valeur.isEmpty(); }
    operator const QString &() const { return Valeur; }
};

struct TRaison {
    TTexte Code;
    QList<TTexte> Textes;
};

struct TTransaction {
    TTexte Reference;
    TTexte Statut; // TxSts, when not empty
    QList<TRaison> Raisons;
    TTexte Montant; // OrgnlTxRef/Amt/InstdAmt, when not empty
    TTexte Iban;    // the counterparty's account in OrgnlTxRef, when not empty
};

struct TLot {
    TTexte Id;
    TTexte Statut; // PmtInfSts, when not empty
    QList<TRaison> Raisons;
    QList<TTransaction> Transactions;
};

struct TRapportBanque {
    int Version = 2009;
    bool Virement = true; // the original message: pain.001, else pain.008
    TTexte OrgnlMsgId;
    TTexte NbOfTxs; // OrgnlNbOfTxs and OrgnlCtrlSum, when not empty
    TTexte CtrlSum;
    TTexte Statut; // GrpSts, when not empty
    QList<TRaison> Raisons;
    QList<TLot> Lots;
};

inline QString Schema(int version)
{
    return version == 2009 ? QStringLiteral("pain.002.001.03.xsd") : QStringLiteral("pain.002.001.10.xsd");
}

inline void EcritRaisons(QXmlStreamWriter &x, const QList<TRaison> &raisons)
{
    for (const TRaison &r : raisons) {
        x.writeStartElement(QStringLiteral("StsRsnInf"));
        if (r.Code.isEmpty()) {
            // No code: only who gives the status.
            x.writeStartElement(QStringLiteral("Orgtr"));
            x.writeTextElement(QStringLiteral("Nm"), QStringLiteral("Banque"));
            x.writeEndElement();
        } else {
            x.writeStartElement(QStringLiteral("Rsn"));
            x.writeTextElement(QStringLiteral("Cd"), r.Code);
            x.writeEndElement();
        }
        for (const TTexte &t : r.Textes)
            x.writeTextElement(QStringLiteral("AddtlInf"), t.Valeur);
        x.writeEndElement();
    }
}

inline QByteArray Xml(const TRapportBanque &r)
{
    QByteArray octets;
    QXmlStreamWriter x(&octets);
    x.setAutoFormatting(true);
    x.writeStartDocument();
    x.writeDefaultNamespace(r.Version == 2009 ? QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.002.001.03")
                                              : QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.002.001.10"));
    x.writeStartElement(QStringLiteral("Document"));
    x.writeStartElement(QStringLiteral("CstmrPmtStsRpt"));
    x.writeStartElement(QStringLiteral("GrpHdr"));
    x.writeTextElement(QStringLiteral("MsgId"), QStringLiteral("RAPPORT-1"));
    x.writeTextElement(QStringLiteral("CreDtTm"), QStringLiteral("2024-06-01T08:00:00"));
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("OrgnlGrpInfAndSts"));
    x.writeTextElement(QStringLiteral("OrgnlMsgId"), r.OrgnlMsgId);
    const QString nom = r.Virement ? (r.Version == 2009 ? QStringLiteral("pain.001.001.03") : QStringLiteral("pain.001.001.09"))
                                   : (r.Version == 2009 ? QStringLiteral("pain.008.001.02") : QStringLiteral("pain.008.001.08"));
    x.writeTextElement(QStringLiteral("OrgnlMsgNmId"), nom);
    if (!r.NbOfTxs.isEmpty())
        x.writeTextElement(QStringLiteral("OrgnlNbOfTxs"), r.NbOfTxs);
    if (!r.CtrlSum.isEmpty())
        x.writeTextElement(QStringLiteral("OrgnlCtrlSum"), r.CtrlSum);
    if (!r.Statut.isEmpty())
        x.writeTextElement(QStringLiteral("GrpSts"), r.Statut);
    EcritRaisons(x, r.Raisons);
    x.writeEndElement();
    for (const TLot &l : r.Lots) {
        x.writeStartElement(QStringLiteral("OrgnlPmtInfAndSts"));
        x.writeTextElement(QStringLiteral("OrgnlPmtInfId"), l.Id);
        if (!l.Statut.isEmpty())
            x.writeTextElement(QStringLiteral("PmtInfSts"), l.Statut);
        EcritRaisons(x, l.Raisons);
        for (const TTransaction &t : l.Transactions) {
            x.writeStartElement(QStringLiteral("TxInfAndSts"));
            x.writeTextElement(QStringLiteral("OrgnlEndToEndId"), t.Reference);
            if (!t.Statut.isEmpty())
                x.writeTextElement(QStringLiteral("TxSts"), t.Statut);
            EcritRaisons(x, t.Raisons);
            if (!t.Montant.isEmpty() || !t.Iban.isEmpty()) {
                x.writeStartElement(QStringLiteral("OrgnlTxRef"));
                if (!t.Montant.isEmpty()) {
                    x.writeStartElement(QStringLiteral("Amt"));
                    x.writeStartElement(QStringLiteral("InstdAmt"));
                    x.writeAttribute(QStringLiteral("Ccy"), QStringLiteral("EUR"));
                    x.writeCharacters(t.Montant.Valeur);
                    x.writeEndElement();
                    x.writeEndElement();
                }
                if (!t.Iban.isEmpty()) {
                    x.writeStartElement(r.Virement ? QStringLiteral("CdtrAcct") : QStringLiteral("DbtrAcct"));
                    x.writeStartElement(QStringLiteral("Id"));
                    x.writeTextElement(QStringLiteral("IBAN"), t.Iban);
                    x.writeEndElement();
                    x.writeEndElement();
                }
                x.writeEndElement();
            }
            x.writeEndElement();
        }
        x.writeEndElement();
    }
    x.writeEndDocument();
    return octets;
}
} // namespace RapportsSepafil
