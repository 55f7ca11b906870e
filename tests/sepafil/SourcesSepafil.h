#pragma once

// Small source files of both kinds, valid unless a test spoils them.

#include <QByteArray>
#include <QList>

namespace SourcesSepafil
{
inline const QByteArray IbanEmetteur = "FR7630006000011234567890189";
inline const QByteArray IbanTiers = "FR1420041010050500013M02606";

inline QList<QByteArray> EnteteVirement()
{
    return {"VIR", "VIR-1", "2024-05-31T09:30:00", "Emetteur", "LOT-1", "2024-06-03", "Debiteur", IbanEmetteur, "AGRIFRPP"};
}

inline QList<QByteArray> EntetePrelevement()
{
    return {"PRE", "PRE-1", "2024-05-31T10:00:00", "Emetteur", "LOT-2", "2024-06-05", "Club", IbanEmetteur, "AGRIFRPP", "FR72ZZZ123456"};
}

inline QByteArray LigneVirement(const QByteArray &montant, const QByteArray &reference = "E2E-1")
{
    return reference + '|' + montant + "|BNPAFRPP|Creancier|" + IbanTiers;
}

inline QByteArray LignePrelevement(const QByteArray &montant, const QByteArray &reference = "COT-1")
{
    return reference + '|' + montant + "|BNPAFRPP|Adherent|" + IbanTiers + "|2021-09-01|MANDAT-1";
}

inline QByteArray Fichier(QList<QByteArray> lignes, const QByteArray &fin = "\r\n")
{
    return lignes.join(fin) + fin;
}

inline QByteArray Virement(const QList<QByteArray> &transactions)
{
    return Fichier(EnteteVirement() + transactions);
}

inline QByteArray Prelevement(const QList<QByteArray> &transactions)
{
    return Fichier(EntetePrelevement() + transactions);
}
} // namespace SourcesSepafil
