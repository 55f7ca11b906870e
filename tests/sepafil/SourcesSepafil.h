#pragma once

// Small source files of both kinds, valid unless a test spoils them.

#include "DateHeure.h"
#include "HorlogeFixe.h"
#include "ReglesSEPA.h"

#include <QByteArray>
#include <QDate>
#include <QList>

#include <gtest/gtest.h>

namespace SourcesSepafil
{
// The day the small sources below were made: the checks against today read
// this clock in every in-process test.
inline const QDateTime JourDesSources(QDate(2024, 5, 31), QTime(12, 0));

class TJourDesSources : public testing::Environment
{
public:
    void SetUp() override
    {
        Horloge::Remplace([] { return JourDesSources; });
    }
    void TearDown() override { Horloge::Remplace({}); }
};
inline testing::Environment *const EnvironnementJourDesSources = testing::AddGlobalTestEnvironment(new TJourDesSources);

// A source of the sources below moved to the real today, for the programs
// run as a process (which read the machine's clock): created today at
// midnight, executed or collected a week on (the next TARGET business day).
inline QByteArray AuJourdhui(QByteArray source)
{
    const QDate aujourdhui = QDate::currentDate();
    ReglesSEPA::TJour jour = QDate(1970, 1, 1).daysTo(aujourdhui) + 7;
    while (!ReglesSEPA::JourOuvreTARGET(jour))
        ++jour;
    const QByteArray demande = QDate(1970, 1, 1).addDays(jour).toString(Qt::ISODate).toLatin1();
    const QByteArray creation = aujourdhui.toString(Qt::ISODate).toLatin1() + "T00:00:00";
    return source.replace("2024-05-31T09:30:00", creation).replace("2024-05-31T10:00:00", creation).replace("2024-06-03", demande).replace("2024-06-05", demande);
}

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
    // One mandate per reference: a mandate collected twice on one date is warned.
    return reference + '|' + montant + "|BNPAFRPP|Adherent|" + IbanTiers + "|2021-09-01|" + (reference == "COT-1" ? QByteArray("MANDAT-1") : "MANDAT-" + reference);
}

// `ligne` completed with empty fields up to `positions` (10 for a transfer,
// 13 for a debit), then the named fields.
inline QByteArray AvecNommes(const QByteArray &ligne, qsizetype positions, const QByteArray &nommes)
{
    return ligne + QByteArray(positions - ligne.count('|') - 1, '|') + '|' + nommes;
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
