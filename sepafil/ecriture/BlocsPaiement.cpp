#include "BlocsPaiement.h"

#include <algorithm>

void TPlanBlocs::Ajoute(const TBlocDeLigne &ligne, TSequence sequence, std::string_view montant)
{
    const std::string_view date = ligne.Date;
    const std::string_view categorie = ligne.Categorie;
    if (Dernier >= Liste.size() || Liste[Dernier].Sequence != sequence || Liste[Dernier].Date != date || Liste[Dernier].Categorie != categorie) {
        std::tuple<std::string, TSequence, std::string> cle(date, sequence, categorie);
        const auto trouve = Index.find(cle);
        if (trouve != Index.end()) {
            Dernier = trouve->second;
        } else if (Liste.size() < Maximum) {
            TBlocPaiement bloc;
            bloc.Date = std::get<0>(cle);
            bloc.Sequence = sequence;
            bloc.Categorie = std::get<2>(cle);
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
        return std::tie(a->Date, a->Sequence, a->Categorie) < std::tie(b->Date, b->Sequence, b->Categorie);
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

bool TPlanBlocs::PlusieursCategories() const
{
    return std::any_of(Liste.begin(), Liste.end(), [this](const TBlocPaiement &b) { return b.Categorie != Liste.front().Categorie; });
}

std::size_t TPlanBlocs::Suffixe() const
{
    return (PlusieursDates() ? 9 : 0) + (PlusieursTypes() ? 5 : 0) + (PlusieursCategories() ? 5 : 0);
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
    if (PlusieursCategories())
        id += bloc.Categorie.empty() ? QByteArray("-SANS") : QByteArray("-") + QByteArray(bloc.Categorie.data(), static_cast<qsizetype>(bloc.Categorie.size()));
    return id;
}
