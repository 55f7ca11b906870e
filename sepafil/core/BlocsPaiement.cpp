#include "BlocsPaiement.h"

#include <algorithm>

void TPlanBlocs::Ajoute(std::string_view date, TSequence sequence, std::string_view montant)
{
    if (Dernier >= Liste.size() || Liste[Dernier].Sequence != sequence || Liste[Dernier].Date != date) {
        std::pair<std::string, TSequence> cle(date, sequence);
        const auto trouve = Index.find(cle);
        if (trouve != Index.end()) {
            Dernier = trouve->second;
        } else if (Liste.size() < Maximum) {
            TBlocPaiement bloc;
            bloc.Date = cle.first;
            bloc.Sequence = sequence;
            Liste.push_back(std::move(bloc));
            Dernier = Liste.size() - 1;
            Index.emplace(std::move(cle), Dernier);
        } else {
            Debordement = true;
            Dernier = 0;
        }
    }
    TBlocPaiement &bloc = Liste[Dernier];
    bloc.Somme.Ajoute(montant);
    ++bloc.Nombre;
}

std::vector<const TBlocPaiement *> TPlanBlocs::Blocs() const
{
    std::vector<const TBlocPaiement *> blocs;
    for (const TBlocPaiement &b : Liste)
        blocs.push_back(&b);
    std::sort(blocs.begin(), blocs.end(), [](const TBlocPaiement *a, const TBlocPaiement *b) {
        if (a->Date != b->Date)
            return a->Date < b->Date;
        return a->Sequence < b->Sequence;
    });
    return blocs;
}

bool TPlanBlocs::PlusieursDates() const
{
    return std::any_of(Liste.begin(), Liste.end(), [this](const TBlocPaiement &b) { return b.Date != Liste.front().Date; });
}

bool TPlanBlocs::PlusieursTypes() const
{
    return std::any_of(Liste.begin(), Liste.end(), [this](const TBlocPaiement &b) { return b.Sequence != Liste.front().Sequence; });
}

std::size_t TPlanBlocs::Suffixe() const
{
    return (PlusieursDates() ? 9 : 0) + (PlusieursTypes() ? 5 : 0);
}

QByteArray TPlanBlocs::Identifiant(std::string_view lot, const TBlocPaiement &bloc) const
{
    QByteArray id(lot.data(), static_cast<qsizetype>(lot.size()));
    if (PlusieursDates()) {
        id += '-';
        for (const char c : bloc.Date)
            if (c != '-')
                id += c;
    }
    if (PlusieursTypes())
        id += QByteArray("-") + CodeSequence(bloc.Sequence);
    return id;
}
