#pragma once

#include "ChampsNommes.h"
#include "FormatSource.h"
#include "_SEPA.h"

#include <array>
#include <string>
#include <vector>

// The one mapping from the source's values to the SEPA model: which header
// line, which field of a transaction line (by their names in
// TDescriptionFichier) and which named field fills which element. The values
// come as they are written (ValeurEcrite: -L applied, an IBAN in its normal
// form, an amount in its plain form).
namespace Correspondance
{
// The message's group header and the payment block's own fields, from the
// header values (from 0 for line 2).
void Entete(const TDescriptionFichier &d, const std::vector<TTexte8> &entete, bool b2b, TQZR_SEPA &message, TQZR_SEPA_PmtInf &bloc);

// The company's own address (-A: country, postcode, town, address line) to
// its party of the block: the debtor of a transfer, the creditor of a debit.
void AdresseEmetteur(const TDescriptionFichier &d, const std::array<TTexte8, 4> &adresse, TQZR_SEPA_PmtInf &bloc);

// The named values of a line, -L applied to the texts (in `stockage`, one
// string per key).
void Nommes(const ChampsNommes::TChampsNommes &nommes, bool translitteration, std::array<std::string, ChampsNommes::NombreCles> &stockage,
            TQZR_SEPA_CdtTrfTxInf &t);
void Nommes(const ChampsNommes::TChampsNommes &nommes, bool translitteration, std::array<std::string, ChampsNommes::NombreCles> &stockage,
            TQZR_SEPA_DrctDbtTxInf &t);

// Writes one transaction from the values of its line (ChampsTransaction's
// order) and its named values.
void EcritTransaction(const TDescriptionFichier &d, TEcritureSEPA &ecriture, const std::vector<TTexte8> &valeurs, const ChampsNommes::TChampsNommes &nommes,
                      bool translitteration, std::array<std::string, ChampsNommes::NombreCles> &stockage);
} // namespace Correspondance
