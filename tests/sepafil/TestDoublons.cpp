// Repeated keys found in bounded memory: whatever the filter suspects and
// however many keys repeat, the pairs are those a sort of every key gives.

#include "Doublons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

namespace
{
using TGenre = TDoublons::TGenre;

struct TCleLue {
    TGenre Genre;
    std::uint64_t Empreinte;
    std::uint32_t Ligne;
};

struct TPaireLue {
    TGenre Genre;
    std::uint32_t Premiere;
    std::uint32_t Seconde;

    bool operator==(const TPaireLue &autre) const
    {
        return std::tie(Genre, Premiere, Seconde) == std::tie(autre.Genre, autre.Premiere, autre.Seconde);
    }
};

// Every key sorted by kind, hash and line; equal neighbours are a pair.
std::vector<TPaireLue> Reference(std::vector<TCleLue> cles, std::size_t &total)
{
    std::sort(cles.begin(), cles.end(), [](const TCleLue &a, const TCleLue &b) { return std::tie(a.Genre, a.Empreinte, a.Ligne) < std::tie(b.Genre, b.Empreinte, b.Ligne); });
    std::vector<TPaireLue> paires;
    for (std::size_t k = 1; k < cles.size(); ++k)
        if (cles[k].Genre == cles[k - 1].Genre && cles[k].Empreinte == cles[k - 1].Empreinte)
            paires.push_back({cles[k].Genre, cles[k - 1].Ligne, cles[k].Ligne});
    total = paires.size();
    return paires;
}

struct TResultat {
    std::vector<TPaireLue> Paires;
    std::size_t Total = 0;
    int Relectures = 0;
};

TResultat Cherche(const std::vector<TCleLue> &cles, std::uint64_t tailleSource, std::size_t gardees)
{
    TDoublons doublons(tailleSource);
    for (const TCleLue &c : cles)
        doublons.Ajoute(c.Genre, c.Empreinte);
    TResultat r;
    r.Total = doublons.Paires(
        [&](const TDoublons::TCle &cle) {
            ++r.Relectures;
            for (const TCleLue &c : cles)
                cle(c.Genre, c.Empreinte, c.Ligne);
        },
        gardees, [&](TGenre genre, std::uint32_t premiere, std::uint32_t seconde) { r.Paires.push_back({genre, premiere, seconde}); });
    return r;
}

// `distinctes` keys of each kind, each on `fois` lines, lines shuffled; a
// debit line has a reference and a mandate.
std::vector<TCleLue> Cles(std::size_t distinctes, std::size_t fois, bool mandats, unsigned graine)
{
    std::mt19937_64 hasard(graine);
    std::vector<std::uint64_t> references(distinctes);
    std::vector<std::uint64_t> mandatsDistincts(distinctes);
    for (std::size_t k = 0; k < distinctes; ++k) {
        references[k] = hasard();
        mandatsDistincts[k] = hasard();
    }
    std::vector<std::size_t> ordre(distinctes * fois);
    for (std::size_t k = 0; k < ordre.size(); ++k)
        ordre[k] = k % distinctes;
    std::shuffle(ordre.begin(), ordre.end(), hasard);
    std::vector<TCleLue> cles;
    for (std::size_t k = 0; k < ordre.size(); ++k) {
        const auto ligne = static_cast<std::uint32_t>(k + 10);
        cles.push_back({TGenre::Reference, references[ordre[k]], ligne});
        if (mandats)
            cles.push_back({TGenre::Mandat, mandatsDistincts[(ordre[k] * 7) % distinctes], ligne});
    }
    return cles;
}

struct CasDoublons {
    const char *Nom;
    std::vector<TCleLue> Cles;
    std::uint64_t TailleSource;
    int RelecturesAuPlus; // -1: more than one, the keys compared slice by slice
};

TEST(Doublons, LesPairesDUnTriDeToutesLesCles)
{
    const CasDoublons cas[] = {
        // A filter of 64 KiB holds a few thousand keys without doubt.
        {"AucuneCle", {}, 0, 0},
        {"ToutesDistinctes", Cles(2000, 1, true, 1), 1 << 20, 0},
        {"UneCleRepetee", {{TGenre::Reference, 42, 10}, {TGenre::Mandat, 42, 10}, {TGenre::Reference, 7, 11}, {TGenre::Reference, 42, 12}, {TGenre::Reference, 42, 13}}, 0, 1},
        // The same hash of two kinds is two keys.
        {"MemeEmpreinteDeuxGenres", {{TGenre::Reference, 5, 10}, {TGenre::Mandat, 5, 11}}, 0, 1},
        // 200,000 distinct keys overload a 64 KiB filter: it suspects many,
        // the second reading tells none.
        {"FiltreSature", Cles(100000, 1, true, 2), 0, 1},
        {"ChaqueCleTroisFois", Cles(30000, 3, true, 3), 0, 1},
        // A file pasted twice into itself: more candidates than kept, every
        // key compared a slice at a time.
        {"CollageDuFichier", Cles(TDoublons::Budget, 2, false, 4), 0, -1},
    };
    for (const CasDoublons &c : cas) {
        std::size_t total = 0;
        const std::vector<TPaireLue> attendues = Reference(c.Cles, total);
        const TResultat r = Cherche(c.Cles, c.TailleSource, attendues.size());
        EXPECT_EQ(r.Total, total) << c.Nom;
        EXPECT_TRUE(r.Paires == attendues) << c.Nom << ": " << r.Paires.size() << " paire(s) au lieu de " << attendues.size();
        if (c.RelecturesAuPlus >= 0)
            EXPECT_LE(r.Relectures, c.RelecturesAuPlus) << c.Nom;
        else
            EXPECT_GT(r.Relectures, 1) << c.Nom;
    }
}

// Only the first pairs are kept for the report, in the order of the
// warnings; the others are counted.
TEST(Doublons, PremieresPairesGardeesLesAutresComptees)
{
    const std::vector<TCleLue> cles = Cles(5000, 2, true, 5);
    std::size_t total = 0;
    const std::vector<TPaireLue> toutes = Reference(cles, total);
    ASSERT_EQ(total, 10000U);
    for (const std::size_t gardees : {std::size_t(0), std::size_t(1), std::size_t(100)}) {
        const TResultat r = Cherche(cles, 1 << 20, gardees);
        EXPECT_EQ(r.Total, total) << gardees;
        EXPECT_TRUE(r.Paires == std::vector<TPaireLue>(toutes.begin(), toutes.begin() + static_cast<std::ptrdiff_t>(gardees))) << gardees;
    }
}
} // namespace
