#pragma once

#include "CodesRaison.h"
#include "Montants.h"
#include "Rapprochement.h"
#include "Retour.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class IAffichage;

// What --retour shows: the report's header and blocks, one row per
// transaction the bank did not accept (a table, or CSV for a spreadsheet),
// the totals; and the form of the file of rejected lines.

// "rejeté (RJCT)", or the code alone when the list does not hold it.
QString Statut(const QString &code);
// "acceptée", "rejetée"...
QString LibelleCategorie(CodesRaison::TCategorie categorie);
// The reasons of a status: their codes, their wordings, the bank's texts.
QStringList Codes(const TStatutRetour &statut);
QString Motifs(const TStatutRetour &statut);
QString Informations(const TStatutRetour &statut);
// "12, 14 et 3 autre(s)": `lignes` of `nombre` lines.
QString ListeLignes(const std::vector<qsizetype> &lignes, std::uint32_t nombre);

// One row of the table: a transaction the bank did not accept.
struct TRangee {
    QString Ligne;
    QString Reference;
    QString Nom;
    QString Montant;
    QString Iban;
    QString Statut;
    QStringList Codes;
    QString Motifs;
    QString Information;
};

// Transactions and their sum.
struct TCompte {
    qsizetype Nombre = 0;
    TSommeDecimale Somme;

    void Ajoute(std::string_view montant)
    {
        Somme.Ajoute(montant);
        ++Nombre;
    }
};

struct TComptes {
    // Indeterminees: a transaction of the report on one of several lines;
    // SansDetail: a partial acceptance that names none of its transactions.
    TCompte Acceptees, Rejetees, EnAttente, Indeterminees, SansDetail, SansStatut, Total;
};

// The table on standard output, through a buffer (a row at a time would
// flush a million times); with --csv, standard output holds the CSV alone
// and the messages go to standard error.
class TTableauRetour
{
public:
    TTableauRetour(IAffichage &affichage, bool csv);
    ~TTableauRetour();
    TTableauRetour(const TTableauRetour &) = delete;
    TTableauRetour &operator=(const TTableauRetour &) = delete;

    // A line of text, on one line of the terminal.
    void Message(const QString &ligne);
    // What the report answers, the file's and each block's status, then the
    // head of the table.
    void EnTete(const TEnteteRetour &entete, const std::vector<TLotConnu> &lots, const QString &source, bool virement);
    void Rangee(const TRangee &rangee);
    void Bilan(const TComptes &comptes);
    void Vide();

private:
    IAffichage &Affichage;
    bool Csv;
    QString Tampon;

    void Ligne(const QString &ligne);
};

// The encoding and the line end of the source, for the file of rejected
// lines: written in the source's own form (a UTF-16 source gives UTF-8).
struct TFormeSource {
    bool Utf8 = false;
    QByteArray FinDeLigne = "\r\n";
};
TFormeSource FormeSource(const QByteArray &nom);
