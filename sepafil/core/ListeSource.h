#pragma once

#include <QByteArray>

#include <string_view>
#include <vector>

// The lines of a source file as 8-bit text in the system code page
// (Windows-1252), read in one go. The lines are views into one buffer
// (`Octets`), which a SEPA message may keep alive after the list is reloaded.
class TListeSource
{
public:
    // Replaces the content with the file `nom`, a name in the file system's own
    // bytes. Throws EErreur when the file cannot be opened or read.
    void ChargeFichier(const QByteArray &nom);

    // Replaces the content with the text of a file's bytes: a UTF-8 or UTF-16
    // byte order mark selects that encoding (characters with no Windows-1252
    // form become "?"), otherwise the bytes are Windows-1252 already. Lines end
    // at CR LF, LF or CR; a break after the last line adds no empty line.
    void ChargeOctets(QByteArray octets);

    qsizetype Count() const { return static_cast<qsizetype>(Lignes.size()); }

    // Line `index`, zero-based. Throws EErreur "Index de liste hors limites (n)"
    // when there is no such line.
    std::string_view Ligne(qsizetype index) const;

    const QByteArray &Octets() const { return Texte; }

private:
    QByteArray Texte;
    std::vector<std::string_view> Lignes;
};

// The index error of a string list, with the zero-based index that was missing.
[[noreturn]] void ErreurIndexListe(qsizetype index);

// Cuts a transaction line at every "|" into `champs` (emptied first): the
// pieces between separators, then the text after the last one; empty pieces
// count, so an empty line gives one empty field.
void DecoupeChamps(std::string_view ligne, std::vector<std::string_view> &champs);

// Field `index` (zero-based) of a cut line, with the list's index error.
std::string_view Champ(const std::vector<std::string_view> &champs, std::size_t index);
