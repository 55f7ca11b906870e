#include "Doublons.h"

#include <algorithm>
#include <new>
#include <tuple>

#include <sys/mman.h>

namespace
{
constexpr std::size_t MotsParBloc = 8; // 512 bits: one cache line
constexpr int BitsParCle = 6;
constexpr std::uint64_t OctetsMinimum = std::uint64_t(64) << 10;
constexpr std::uint64_t OctetsMaximum = std::uint64_t(24) << 20;

// The hash of a key of its kind, mixed again so that the filter's bits owe
// nothing to how the hash was made (murmur3's finaliser).
std::uint64_t Melange(TDoublons::TGenre genre, std::uint64_t empreinte)
{
    std::uint64_t x = empreinte ^ (genre == TDoublons::TGenre::Mandat ? 0xD6E8FEB86659FD93ull : 0);
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x;
}

// Where a hash falls among `n` equal parts of the 64-bit values, in order.
std::size_t Part(std::uint64_t x, std::size_t n)
{
    return static_cast<std::size_t>(((x >> 32) * static_cast<std::uint64_t>(n)) >> 32);
}

void Unique(std::vector<std::uint64_t> &v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// A pair found by the second reading, ordered as the warnings come.
struct TTrouvee {
    TDoublons::TGenre Genre;
    std::uint64_t Empreinte;
    std::uint32_t Premiere;
    std::uint32_t Seconde;

    bool operator<(const TTrouvee &autre) const
    {
        return std::tie(Genre, Empreinte, Seconde) < std::tie(autre.Genre, autre.Empreinte, autre.Seconde);
    }
};

// The last line of each key met in a reading, by open addressing.
class TDernieres
{
public:
    explicit TDernieres(std::size_t cles)
    {
        std::size_t capacite = 16;
        while (capacite < 2 * cles)
            capacite *= 2;
        Entrees.resize(capacite);
    }

    // The last line of the key before `ligne`, 0 for none; `ligne` becomes it.
    std::uint32_t Remplace(TDoublons::TGenre genre, std::uint64_t empreinte, std::uint32_t ligne)
    {
        if (2 * (Nombre + 1) > Entrees.size())
            Agrandit();
        const std::size_t masque = Entrees.size() - 1;
        for (std::size_t i = static_cast<std::size_t>(Melange(genre, empreinte)) & masque;; i = (i + 1) & masque) {
            TEntree &e = Entrees[i];
            if (e.Ligne == 0) {
                e = {empreinte, ligne, genre};
                ++Nombre;
                return 0;
            }
            if (e.Empreinte == empreinte && e.Genre == genre) {
                const std::uint32_t avant = e.Ligne;
                e.Ligne = ligne;
                return avant;
            }
        }
    }

private:
    struct TEntree {
        std::uint64_t Empreinte = 0;
        std::uint32_t Ligne = 0; // lines count from 1: 0 is a free entry
        TDoublons::TGenre Genre = TDoublons::TGenre::Reference;
    };
    std::vector<TEntree> Entrees;
    std::size_t Nombre = 0;

    // Only when the hash values of one slice are unevenly many.
    void Agrandit()
    {
        std::vector<TEntree> anciennes(Entrees.size() * 2);
        anciennes.swap(Entrees);
        Nombre = 0;
        for (const TEntree &e : anciennes)
            if (e.Ligne != 0)
                Remplace(e.Genre, e.Empreinte, e.Ligne);
    }
};

// The candidates of one kind, sorted, with where each first 16 bits start.
class TCandidats
{
public:
    explicit TCandidats(const std::vector<std::uint64_t> &triees)
        : Valeurs(triees), Debuts((std::size_t(1) << 16) + 1)
    {
        std::size_t k = 0;
        for (std::size_t tete = 0; tete < Debuts.size(); ++tete) {
            while (k < Valeurs.size() && (Valeurs[k] >> 48) < tete)
                ++k;
            Debuts[tete] = k;
        }
    }

    bool Contient(std::uint64_t empreinte) const
    {
        const std::size_t tete = static_cast<std::size_t>(empreinte >> 48);
        return std::binary_search(Valeurs.begin() + static_cast<std::ptrdiff_t>(Debuts[tete]), Valeurs.begin() + static_cast<std::ptrdiff_t>(Debuts[tete + 1]), empreinte);
    }

private:
    const std::vector<std::uint64_t> &Valeurs;
    std::vector<std::size_t> Debuts;
};
} // namespace

TDoublons::TDoublons(std::uint64_t tailleSource)
{
    const std::uint64_t octets = std::clamp(tailleSource, OctetsMinimum, OctetsMaximum);
    Blocs = static_cast<std::size_t>(octets / (MotsParBloc * sizeof(std::uint64_t)));
    // Mapped, so zeroed by the system page by page as they are first touched
    // (a small file costs the few pages its keys fall on), and on pages of
    // 2 MiB where the system allows it: one key, one cache line, no page walk.
    constexpr std::size_t Enorme = std::size_t(2) << 20;
    const std::size_t taille = Blocs * MotsParBloc * sizeof(std::uint64_t);
    TailleZone = taille + Enorme;
    Zone = ::mmap(nullptr, TailleZone, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Zone == MAP_FAILED) {
        Zone = nullptr;
        throw std::bad_alloc();
    }
    const auto adresse = reinterpret_cast<std::uintptr_t>(Zone);
    Filtre = reinterpret_cast<std::uint64_t *>((adresse + Enorme - 1) & ~(std::uintptr_t(Enorme) - 1));
    ::madvise(Filtre, taille, MADV_HUGEPAGE);
}

TDoublons::~TDoublons()
{
    Libere();
}

void TDoublons::Libere()
{
    if (Zone)
        ::munmap(Zone, TailleZone);
    Zone = nullptr;
    Filtre = nullptr;
}

void TDoublons::Prevoit(TGenre genre, std::uint64_t empreinte) const
{
    __builtin_prefetch(Filtre + Part(Melange(genre, empreinte), Blocs) * MotsParBloc, 1);
}

void TDoublons::Ajoute(TGenre genre, std::uint64_t empreinte)
{
    ++Cles[static_cast<std::size_t>(genre)];
    const std::uint64_t x = Melange(genre, empreinte);
    std::uint64_t *bloc = Filtre + Part(x, Blocs) * MotsParBloc;
    // Six positions of 9 bits (word, then bit) from the low half and a second mix of it.
    std::uint64_t bits = (x & 0xFFFFFFFFull) | ((x * 0x9E3779B97F4A7C15ull) & 0xFFFFFFFF00000000ull);
    bool tous = true;
    for (int k = 0; k < BitsParCle; ++k, bits >>= 9) {
        std::uint64_t &mot = bloc[bits >> 6 & (MotsParBloc - 1)];
        const std::uint64_t bit = std::uint64_t(1) << (bits & 63);
        tous = tous && (mot & bit) != 0;
        mot |= bit;
    }
    if (!tous)
        return;
    ++Suspects;
    if (Deborde)
        return;
    std::vector<std::uint64_t> &candidats = Candidats[static_cast<std::size_t>(genre)];
    candidats.push_back(empreinte);
    if (Candidats[0].size() + Candidats[1].size() < Budget)
        return;
    Unique(Candidats[0]);
    Unique(Candidats[1]);
    if (Candidats[0].size() + Candidats[1].size() < Budget / 2)
        return;
    Deborde = true;
    Candidats[0] = {};
    Candidats[1] = {};
}

std::size_t TDoublons::Paires(const TRelecture &relecture, std::size_t gardees, const TPaire &paire)
{
    Libere();
    if (Suspects == 0)
        return 0;
    Unique(Candidats[0]);
    Unique(Candidats[1]);
    const TCandidats candidats[2] = {TCandidats(Candidats[0]), TCandidats(Candidats[1])};
    // Slices of the hash values of one kind, each read apart, so that the
    // keys compared at once stay within the budget.
    const auto tranchesDe = [this](std::size_t genre) { return Deborde ? (Cles[genre] + Budget - 1) / Budget : 1; };
    const std::size_t parTranche = Deborde ? Budget : Candidats[0].size() + Candidats[1].size();

    std::vector<TTrouvee> trouvees;
    std::size_t total = 0;
    const auto garde = [&](const TTrouvee &t) {
        ++total;
        if (gardees == 0)
            return;
        trouvees.push_back(t);
        if (trouvees.size() >= 2 * gardees + 1024) {
            std::nth_element(trouvees.begin(), trouvees.begin() + static_cast<std::ptrdiff_t>(gardees), trouvees.end());
            trouvees.resize(gardees);
        }
    };
    for (std::size_t genre = 0; genre < 2; ++genre) {
        // Without slices one reading serves both kinds.
        if (!Deborde && genre == 1)
            break;
        const std::size_t tranches = tranchesDe(genre);
        for (std::size_t tranche = 0; tranche < tranches; ++tranche) {
            TDernieres dernieres(parTranche);
            relecture([&](TGenre g, std::uint64_t empreinte, std::uint32_t ligne) {
                if (Deborde && (static_cast<std::size_t>(g) != genre || Part(empreinte, tranches) != tranche))
                    return;
                if (!Deborde && !candidats[static_cast<std::size_t>(g)].Contient(empreinte))
                    return;
                if (const std::uint32_t avant = dernieres.Remplace(g, empreinte, ligne))
                    garde({g, empreinte, avant, ligne});
            });
        }
    }
    std::sort(trouvees.begin(), trouvees.end());
    if (trouvees.size() > gardees)
        trouvees.resize(gardees);
    for (const TTrouvee &t : trouvees)
        paire(t.Genre, t.Premiere, t.Seconde);
    return total;
}
