#include "Correspondance.h"

namespace Correspondance
{
namespace
{
using D = TDescriptionFichier;
using ChampsNommes::TCle;

// A party's hybrid postal address: country, postcode and town as elements,
// the address line as one line.
template <typename TPartie>
void RemplitAdresse(TPartie &partie, const TTexte8 *adresse)
{
    partie.Ctry = adresse[0];
    partie.PstCd = adresse[1];
    partie.TwnNm = adresse[2];
    partie.AdrLine[0] = adresse[3];
}

TTexte8 Ecrite(const ChampsNommes::TChampsNommes &n, TCle cle, bool virement, bool translitteration, std::array<std::string, ChampsNommes::NombreCles> &stockage)
{
    const auto k = static_cast<std::size_t>(cle);
    return ValeurEcrite(n.Valeurs[k], ChampsNommes::Champ(cle, virement).Genre, translitteration, stockage[k]);
}
} // namespace

void Entete(const TDescriptionFichier &d, const std::vector<TTexte8> &v, const Commutateurs::TParametres &p, TQZR_SEPA &message, TQZR_SEPA_PmtInf &bloc)
{
    message.GrpHdr.MsgID = v[D::EnteteIdentifiantMessage];
    message.GrpHdr.CreDtTm = v[D::EnteteCreation];
    message.GrpHdr.InitgPty.Nm = v[D::EnteteEmetteur];
    bloc.PmtInfId = v[D::EnteteIdentifiantLot];
    bloc.PmtTpInf.SvcLvl_Cd = "SEPA";
    bloc.IBAN = v[D::EnteteIban];
    bloc.BIC = v[D::EnteteBic];
    if (d.Virement()) {
        bloc.PmtMtd = "TRF";
        bloc.ReqdExctnDt = v[D::EnteteDate];
        bloc.Dbtr.Nm = v[D::EnteteNom];
    } else {
        bloc.PmtMtd = "DD";
        bloc.PmtTpInf.LclInstrm_Cd = p.B2B ? "B2B" : "CORE";
        bloc.PmtTpInf.SeqTp = "RCUR";
        bloc.ReqdColltnDt = v[D::EnteteDate];
        bloc.Cdtr.Nm = v[D::EnteteNom];
        bloc.CdtrSchmeId_Id_PrvtId_Othr_Id = v[D::EnteteCreancier];
        bloc.CdtrSchmeId_Id_PrvtId_Othr_SchmeNm_Prtry = "SEPA";
    }
    if (p.Instantane)
        bloc.PmtTpInf.LclInstrm_Cd = "INST";
    if (p.Slev)
        bloc.ChrgBr = "SLEV";
    if (p.Lot)
        bloc.BtchBookg = *p.Lot ? "true" : "false";
    std::array<TTexte8, 4> adresse;
    std::string stockage;
    for (std::size_t k = 0; k < adresse.size(); ++k) {
        const std::string_view ecrite = ValeurEcrite(std::string_view(p.Adresse[k].constData(), static_cast<std::size_t>(p.Adresse[k].size())),
                                                     ChampsAdresse()[k].Genre, p.Translitteration, stockage);
        adresse[k] = message.Garde(QByteArray(ecrite.data(), static_cast<qsizetype>(ecrite.size())));
    }
    if (d.Virement())
        RemplitAdresse(bloc.Dbtr, adresse.data());
    else
        RemplitAdresse(bloc.Cdtr, adresse.data());
}

void Bloc(const TDescriptionFichier &d, const TPlanBlocs &plan, const TBlocPaiement &b, std::string_view lot, bool plusieurs, TQZR_SEPA &message,
          TQZR_SEPA_PmtInf &bloc)
{
    if (plusieurs)
        bloc.PmtInfId = message.Garde(plan.Identifiant(lot, b));
    if (!d.Virement())
        bloc.PmtTpInf.SeqTp = CodeSequence(b.Sequence);
    bloc.PmtTpInf.CtgyPurp = message.Garde(QByteArray(b.Categorie.data(), static_cast<qsizetype>(b.Categorie.size())));
    const TTexte8 date = message.Garde(QByteArray(b.Date.data(), static_cast<qsizetype>(b.Date.size())));
    (d.Virement() ? bloc.ReqdExctnDt : bloc.ReqdColltnDt) = date;
    bloc.NbOfTxs = plusieurs ? message.Garde(QByteArray::number(b.Nombre)) : message.GrpHdr.NbOfTxs;
    bloc.CtrlSum = plusieurs ? message.Garde(b.Somme.Format000()) : message.GrpHdr.CtrlSum;
}

void Nommes(const ChampsNommes::TChampsNommes &n, bool translitteration, std::array<std::string, ChampsNommes::NombreCles> &stockage, TQZR_SEPA_CdtTrfTxInf &t)
{
    t.RmtInf_Strd_CdtrRef = n[TCle::RF];
    t.UltmtCdtr_Nm = Ecrite(n, TCle::Ultime, true, translitteration, stockage);
    t.Purp_Cd = n[TCle::Objet];
}

void Nommes(const ChampsNommes::TChampsNommes &n, bool translitteration, std::array<std::string, ChampsNommes::NombreCles> &stockage, TQZR_SEPA_DrctDbtTxInf &t)
{
    t.RmtInf_Strd_CdtrRef = n[TCle::RF];
    t.UltmtDbtr_Nm = Ecrite(n, TCle::Ultime, false, translitteration, stockage);
    t.Purp_Cd = n[TCle::Objet];
    if (n.Amendement()) {
        t.MndtRltdInf.AmdmntInd = "true";
        // Checked as written with -L applied, so written so.
        t.MndtRltdInf.OrgnlMndtId = Ecrite(n, TCle::AncienMandat, false, translitteration, stockage);
        t.MndtRltdInf.OrgnlCdtrSchmeId_Id = Ecrite(n, TCle::AncienIcs, false, translitteration, stockage);
        t.MndtRltdInf.OrgnlDbtrAcct_IBAN = Ecrite(n, TCle::AncienIban, false, translitteration, stockage);
        t.MndtRltdInf.OrgnlDbtrAgt_Othr_Id = n[TCle::AncienneBanque];
    }
}

void EcritTransaction(const TDescriptionFichier &d, TEcritureSEPA &ecriture, const std::vector<TTexte8> &v, const ChampsNommes::TChampsNommes &nommes,
                      bool translitteration, std::array<std::string, ChampsNommes::NombreCles> &stockage)
{
    if (d.Virement()) {
        TQZR_SEPA_CdtTrfTxInf t;
        t.EndToEndId = v[D::Reference];
        t.InstdAmt = v[D::Montant];
        t.BIC = v[D::Bic];
        t.Cdtr.Nm = v[D::Nom];
        t.IBAN = v[D::Iban];
        t.RmtInf_Ustrd = v[d.Remise];
        RemplitAdresse(t.Cdtr, &v[d.Adresse]);
        Nommes(nommes, translitteration, stockage, t);
        ecriture.Transaction(t);
        return;
    }
    TQZR_SEPA_DrctDbtTxInf t;
    t.EndToEndId = v[D::Reference];
    t.InstdAmt = v[D::Montant];
    t.MndtRltdInf.AmdmntInd = "false";
    t.BIC = v[D::Bic];
    t.Dbtr.Nm = v[D::Nom];
    t.IBAN = v[D::Iban];
    t.MndtRltdInf.DtOfSgntr = v[d.DateMandat];
    t.MndtRltdInf.MndtId = v[d.Mandat()];
    t.RmtInf_Ustrd = v[d.Remise];
    RemplitAdresse(t.Dbtr, &v[d.Adresse]);
    Nommes(nommes, translitteration, stockage, t);
    ecriture.Transaction(t);
}
} // namespace Correspondance
