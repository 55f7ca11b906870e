#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// A Windows-style INI file held whole in memory.
//
// Read whole at construction: every line trimmed, and the key and the value
// on either side of "=" trimmed too ("CLE = 21" holds "21"); sections and keys matched
// without regard to case, blank lines dropped, other lines (comments) kept in
// place. A byte-order mark (UTF-8, UTF-16 LE or BE) names the encoding and is
// kept on save; a file without one is read as UTF-8 when it is valid UTF-8
// with a byte above 127 (a UTF-8 editor's), otherwise as Windows-1252; both
// are written back in Windows-1252, and so is a new file (no mark).
// Saved whole with CR LF line ends; a new key goes at the end of its section,
// a new section at the end of the file; everything else keeps its order.
class TFichierIni
{
public:
    enum class Encodage {
        Windows1252,
        Utf8,
        Utf8SansMarque,
        Utf16LE,
        Utf16BE,
    };

    static constexpr qint64 TailleMax = 1024 * 1024;

    // A missing or unreadable file reads as empty; VerifieLisible tells the
    // two apart.
    explicit TFichierIni(const QString &chemin);

    // Throws EErreur naming the file and the reason when the file exists but
    // could not be read (rights, a folder in its place, a read error): its
    // settings must not silently become the defaults.
    void VerifieLisible() const;

    const QString &Chemin() const { return FChemin; }
    // No file at the path (a link to nothing is no missing file, but unreadable).
    bool Absent() const { return FAbsent; }
    QString LitTexte(const QString &section, const QString &cle, const QString &defaut) const;
    // An integer as `Nombres::LitEntier` reads it; the default when the value is
    // missing or is not an integer.
    std::int32_t LitEntier(const QString &section, const QString &cle, std::int32_t defaut) const;
    // An integer: 0 false, any other true; the default when it is not an integer.
    bool LitBooleen(const QString &section, const QString &cle, bool defaut) const;

    // An integer as `Nombres::LitEntier` reads it, the default when the key
    // is missing. Throws EErreur naming the key, the file, the line and the
    // value when the value is not an integer (blank included): a hand edit
    // such as "1 ; SCANTECH" must not silently become the default.
    std::int32_t LitEntierStrict(const QString &section, const QString &cle, std::int32_t defaut) const;
    // The same for a Boolean: 0 false, 1 true, anything else refused.
    bool LitBooleenStrict(const QString &section, const QString &cle, bool defaut) const;
    // The line (from 1) of a key's first occurrence; 0 when it is missing.
    int LigneDe(const QString &section, const QString &cle) const;
    // "Le paramètre "CLE" vaut "VALEUR" dans "FICHIER", ligne N : " followed
    // by `raison`: the start of every message about a value of this file.
    QString MessageValeur(const QString &section, const QString &cle, const QString &raison) const;

    // The keys of a section in file order, as written, with their lines; an
    // empty name gives the keys written before any section.
    struct TCle {
        QString Cle;
        int Ligne = 0;
    };
    std::vector<TCle> Cles(const QString &section) const;
    // The sections in file order, as first written, with the line of their
    // first header; the keys before any section are under an empty name
    // (listed only when there are some, with the line of the first).
    std::vector<TCle> Sections() const;

    void EcritTexte(const QString &section, const QString &cle, const QString &valeur);
    void EcritEntier(const QString &section, const QString &cle, std::int32_t valeur);

    // Writes the file back whole, through a temporary file renamed over it, so
    // that a failure leaves the old file as it was. Throws EErreur on failure,
    // and also when the file exists but could not be read: writing it back
    // would lose what it holds.
    void Enregistre() const;

    // The file's text as it would be written.
    QString Texte() const;

private:
    // What the tests look at (TSondeFichierIni) and the program never asks.
    friend struct TSondeFichierIni;
    Encodage EncodageFichier() const { return FEncodage; }
    bool ExisteCle(const QString &section, const QString &cle) const;

    struct Ligne {
        QString Cle;    // empty for a line that is not "key=value"
        QString Texte;  // the whole trimmed line, or the value after "="
        int Numero = 0; // its line in the file read, from 1; 0 for a line added
    };
    struct Section {
        QString Nom; // empty for the lines before the first section
        std::vector<Ligne> Lignes;
        int Numero = 0; // the line of its first header
    };

    const Section *TrouveSection(const QString &nom) const;
    const Ligne *TrouveLigne(const QString &section, const QString &cle) const;

    QString FChemin;
    Encodage FEncodage = Encodage::Windows1252;
    bool FIllisible = false;
    bool FAbsent = false;
    QString FRaison; // why the file could not be read
    std::vector<Section> FSections;
};
