#pragma once

#include "BlocsPaiement.h"
#include "ChampsNommes.h"
#include "Commutateurs.h"
#include "FormatSource.h"
#include "_SEPA.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The one mapping from the source's values to the SEPA model: which header
// line, which field of a transaction line (by their names in
// TDescriptionFichier) and which named field fills which element. The values
// come as they are written (ValeurEcrite: -L applied, an IBAN in its normal
// form, an amount in its plain form).
namespace Correspondance
{
// The message's group header and the fields every payment block shares:
// from the header values (from 0 for line 2), and from the switches (-B,
// --instantane, --slev, --lot, the company's own address -A, to its party
// of the block: the debtor of a transfer, the creditor of a debit, -L
// applied).
void Entete(const TDescriptionFichier &d, const std::vector<TTexte8> &entete, const Commutateurs::TParametres &parametres, TQZR_SEPA &message,
            TQZR_SEPA_PmtInf &bloc);

// The fields of payment block `b` of `plan`: its identification (line 5's
// when it is the only one, `lot`), date, sequence type, category purpose,
// number of transactions and control sum (the message's when it is the only one).
void Bloc(const TDescriptionFichier &d, const TPlanBlocs &plan, const TBlocPaiement &b, std::string_view lot, bool plusieurs, TQZR_SEPA &message,
          TQZR_SEPA_PmtInf &bloc);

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
