#include "LigneTransaction.h"

#include "CodesExternes.h"

bool TLigneTransaction::Lit(std::string_view ligne, qsizetype numero, const TDescriptionFichier &d, std::string_view dateEntete, QStringList *problemes)
{
    Numero = numero;
    ChampsTransaction(ligne, numero, d, Champs, &Suite);
    if (problemes)
        problemes->clear();
    const bool bons = ChampsNommes::Lit(Champs, Suite, numero, d, Nommes, problemes);
    Sequence = d.Virement() ? std::optional<TSequence>(TSequence::RCUR) : ::Sequence(Champs[d.TypeSequence]);
    Date = DateDeLaLigne() ? Nommes[ChampsNommes::TCle::Date] : dateEntete;
    Categorie = Nommes[ChampsNommes::TCle::Categorie];
    return bons;
}

TBlocDeLigne TLigneTransaction::Bloc() const
{
    return {Date, CodesExternes::EstCategorie(Categorie) ? Categorie : std::string_view()};
}
