#pragma once

#include <QString>
#include <QStringView>

// The codes of a bank's payment status report (pain.002), told in French:
// the status of a file, a payment block or a transaction (ISO 20022
// TransactionGroupStatus3Code, TransactionIndividualStatus3Code and the
// external status lists of the 2019 versions) and the reasons of a rejection
// (ISO external code list ExternalStatusReason1Code, the codes the SEPA
// rulebooks and the banks' implementation guides use).
namespace CodesRaison
{
// What a status means for the transactions it covers.
enum class TCategorie {
    Acceptee,  // ACCP, ACTC, ACSP, ACSC, ACWC... : the bank takes it
    Rejetee,   // RJCT, and CANC, BLCK: not executed
    EnAttente, // PDNG, RCVD, PATC: not decided yet
    Partielle, // PART: some transactions rejected, the others accepted
    Inconnue,  // a code this list does not hold
};

TCategorie Categorie(QStringView statut);

// The list holds the code, exactly (no blank, capitals).
bool Connu(QStringView statut);

// How bad a category is for the transactions it covers: accepted 0,
// pending 1, partly accepted 2, rejected 3; -1 for a code not in the list.
int Gravite(TCategorie categorie);

// Of two codes given to the same thing, the worse; between two as bad, the
// first in alphabetical order: the same whatever the order they come in.
QString Pire(const QString &a, const QString &b);

// A transaction's status where "rejetée" would hide what the bank did:
// "annulée (CANC)", "bloquée (BLCK)"; else an empty text.
QString LibelleTransaction(QStringView statut);

// The status in French ("rejeté", "accepté avec modification"), or an empty
// text for a code this list does not hold.
QString LibelleStatut(QStringView statut);

// The reason in French ("compte clôturé", "pas de mandat"), or an empty text
// for a code this list does not hold (it is then shown as it stands).
QString LibelleRaison(QStringView code);
} // namespace CodesRaison
