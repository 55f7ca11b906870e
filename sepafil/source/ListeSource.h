#pragma once

#include "Encodage.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

struct XXH3_state_s;

// The lines of a source file as 8-bit text in the system code page
// (Windows-1252), read one at a time through a bounded buffer: memory does not
// grow with the file, only with its longest line. The file can be read again
// from its start (`Rembobine`), for a second pass over the same lines; every
// reading to the end is summed (XXH3 over the bytes of the file), and one that
// sums differently from the first fails: the file changed in between, even
// when its size and time were kept.
class TListeSource
{
public:
    // Size of one read; a line longer than this makes the buffer grow to hold it.
    static constexpr std::size_t TailleBlocParDefaut = std::size_t(1) << 20;

    TListeSource() = default;
    ~TListeSource();
    TListeSource(const TListeSource &) = delete;
    TListeSource &operator=(const TListeSource &) = delete;

    // Opens the file `nom`, a name in the file system's own bytes. Throws
    // EErreur when the file cannot be opened, or is no regular file (a folder,
    // or a pipe or a device, which cannot be read twice).
    void Ouvre(const QByteArray &nom);

    // Reads `octets` as if they were the file; `tailleBloc` bytes at a time.
    void OuvreOctets(QByteArray octets, std::size_t tailleBloc = TailleBlocParDefaut);

    // Back to the first line. Throws EErreur when the file changed since it
    // was opened.
    void Rembobine();

    // The next line in `ligne`, valid until the next call; false at the end.
    // A UTF-8 or UTF-16 byte order mark selects that encoding, and so does a
    // file of valid UTF-8 with other characters than ASCII (letters with no
    // Windows-1252 form become their base letter, anything else "?");
    // otherwise the bytes are Windows-1252 already. Lines end at CR LF, LF or CR; a break after the last line adds
    // no empty line. Throws EErreur when the file cannot be read, and
    // "le fichier source a changé pendant la conversion" when a reading that
    // reaches the end did not read the bytes the first one did.
    bool Suivante(std::string_view &ligne);

    // Number (from 1) of the last line given by `Suivante`.
    qsizetype Numero() const { return NumeroLigne; }

    // The size of the file (or of the bytes of OuvreOctets) when it was opened.
    std::uint64_t Taille() const { return Descripteur >= 0 ? static_cast<std::uint64_t>(TailleFichier) : static_cast<std::uint64_t>(Memoire.size()); }

    // Whether the file, without a byte order mark, is read as UTF-8: valid
    // UTF-8 holding other characters than ASCII (known after the first line).
    bool Utf8SansMarque() const { return SansMarqueUtf8.value_or(false); }
    // Characters of this reading so far that Windows-1252 lacks: a letter
    // brought to its base letter, anything else to "?".
    std::size_t Remplaces() const { return NombreRemplaces; }
    // In a file read as Windows-1252, the byte pairs of the first reading so
    // far (of the whole first reading once one reached the end) that are a
    // UTF-8 letter ("Ã©"): a file saved partly in UTF-8.
    std::size_t SuitesUtf8() const { return NombreSuitesUtf8; }

    // The file's device and inode, to recognise the same file under another name.
    bool MemeFichier(dev_t peripherique, ino_t inode) const;

private:
    using TCodage = Encodage::TEncodage;

    struct TLibereEtat {
        void operator()(XXH3_state_s *etat) const;
    };

    QByteArray Nom;
    int Descripteur = -1;
    std::unique_ptr<XXH3_state_s, TLibereEtat> Empreinte;
    std::uint64_t PremiereEmpreinte = 0;
    std::uint64_t PremiereTaille = 0;
    std::uint64_t OctetsLus = 0;
    bool EmpreinteConnue = false; // a first reading reached the end
    bool LectureFinie = false;    // this reading reached the end
    QByteArray Memoire;           // the "file" of OuvreOctets
    std::size_t PositionMemoire = 0;
    std::size_t TailleBloc = TailleBlocParDefaut;
    off_t TailleFichier = 0;
    long long DateFichier = 0;
    dev_t Peripherique = 0;
    ino_t Inode = 0;

    TCodage Codage = TCodage::Windows1252;
    std::optional<bool> SansMarqueUtf8;
    std::size_t NombreRemplaces = 0;
    std::size_t NombreSuitesUtf8 = 0;
    bool CodageConnu = false;
    bool FinFichier = false;
    std::string Brut;   // bytes read but not yet decoded (an incomplete sequence)
    std::string Tampon; // decoded text; the lines not yet given start at Debut
    std::size_t Debut = 0;
    std::size_t DejaCherche = 0; // bytes after Debut known to hold no line break
    bool SauteLF = false;        // the last line ended at a CR: a LF right after belongs to it
    qsizetype NumeroLigne = 0;

    void Ferme();
    void Reinitialise();
    std::size_t LitBrut(char *destination, std::size_t taille);
    void FinDeLecture();
    void Remplit();
    void Decode(bool fin);
    bool EnUtf8SansMarque() const;
};

// The index error of a string list, with the zero-based index that was missing.
[[noreturn]] void ErreurIndexListe(qsizetype index);

// Cuts a transaction line at every "|" into `champs` (emptied first): the
// pieces between separators, then the text after the last one; empty pieces
// count, so an empty line gives one empty field.
void DecoupeChamps(std::string_view ligne, std::vector<std::string_view> &champs);

// Field `index` (zero-based) of a cut line, with the list's index error.
std::string_view Champ(const std::vector<std::string_view> &champs, std::size_t index);
