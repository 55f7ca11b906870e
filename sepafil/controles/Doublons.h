#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Keys that must not repeat among the lines of a source file (an end-to-end
// reference in its block, a mandate collected on one date), found in memory
// that does not grow with the file. A key is a 64-bit hash of its value.
//
// The first reading sets each key's bits in a filter of fixed size (a blocked
// Bloom filter: one byte per byte of source, 24 MiB at most). A key whose
// bits were all set already may have been seen before: a candidate. Without
// candidates no key repeats, and nothing more is read. With candidates, the
// source is read once more and the candidates' lines are compared by their
// whole hash, so that a key the filter only suspected is never told. When
// the candidates are too many to be kept (a file pasted twice into itself),
// every key is compared, a slice of the hash values at a time, one more
// reading per slice: slower, never more memory.
class TDoublons
{
public:
    // In the order of the warnings: every reference, then every mandate.
    enum class TGenre : std::uint8_t { Reference,
                                       Mandat };
    // One more reading of the source: `cle` called with each key of each
    // transaction line, in the order of the lines.
    using TCle = std::function<void(TGenre genre, std::uint64_t empreinte, std::uint32_t ligne)>;
    using TRelecture = std::function<void(const TCle &cle)>;
    using TPaire = std::function<void(TGenre genre, std::uint32_t premiere, std::uint32_t seconde)>;

    // `tailleSource`: bytes of the source file, to size the filter.
    explicit TDoublons(std::uint64_t tailleSource);
    ~TDoublons();
    TDoublons(const TDoublons &) = delete;
    TDoublons &operator=(const TDoublons &) = delete;

    // A key of the first reading.
    void Ajoute(TGenre genre, std::uint64_t empreinte);
    // Fetches the key's place in the filter ahead of `Ajoute`, to be done meanwhile.
    void Prevoit(TGenre genre, std::uint64_t empreinte) const;

    // The pairs of lines that hold the same key, by kind, then hash, then
    // line (a key on lines a, b and c gives (a, b) and (b, c)): the first
    // `gardees` of them to `paire`. Returns how many there are in all. Reads
    // the source again through `relecture` only when some key may repeat.
    std::size_t Paires(const TRelecture &relecture, std::size_t gardees, const TPaire &paire);

    // Candidates kept by the first reading (8 bytes each), and keys compared
    // at once by a second one (32 bytes each), at most.
    static constexpr std::size_t Budget = std::size_t(1) << 19;

private:
    void *Zone = nullptr; // mapped memory, zero until written
    std::size_t TailleZone = 0;
    std::uint64_t *Filtre = nullptr; // `Blocs` blocks of 8 words, each on one cache line
    std::size_t Blocs = 0;
    std::vector<std::uint64_t> Candidats[2]; // by kind, while they fit
    std::size_t Cles[2] = {};                // keys of the first reading, by kind
    std::size_t Suspects = 0;                // keys whose bits were all set already
    bool Deborde = false;                    // too many candidates: every key is compared

    void Libere();
};
