#include "ListeSource.h"

#include "CodePage.h"
#include "Encodage.h"
#include "Erreur.h"
#include "Octets.h"
#include "RaisonSysteme.h"

#include <QFile>

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
QString RaisonLecture(int numero)
{
    return RaisonSysteme(numero, QStringLiteral("le fichier n'existe pas"));
}

[[noreturn]] void ErreurLecture(const QByteArray &nom, int numero)
{
    throw EErreur(QStringLiteral("Impossible de lire le fichier \"%1\" : %2").arg(QFile::decodeName(nom), RaisonLecture(numero)));
}

// Letters of the Latin alphabets without a decomposition to their base
// letter (Unicode gives none for a stroke or a bar).
constexpr struct {
    char16_t Lettre;
    char Base;
} SansDecomposition[] = {{u'\u0110', 'D'}, {u'\u0111', 'd'}, {u'\u0126', 'H'}, {u'\u0127', 'h'}, {u'\u0131', 'i'}, {u'\u013F', 'L'}, {u'\u0140', 'l'}, {u'\u0141', 'L'}, {u'\u0142', 'l'}, {u'\u0166', 'T'}, {u'\u0167', 't'}, {u'\u0180', 'b'}, {u'\u0197', 'I'}, {u'\u01B5', 'Z'}, {u'\u01B6', 'z'}, {u'\u0218', 'S'}, {u'\u0219', 's'}, {u'\u021A', 'T'}, {u'\u021B', 't'}};

// Windows-1252 byte of a code point: a letter the code page lacks as its
// base letter ("Ł" as "L", "ř" as "r"), counted in `remplaces`; "?" for
// anything else it lacks.
char Octet1252(char32_t point, std::size_t &remplaces)
{
    if (point > 0xFFFF) {
        ++remplaces;
        return '?';
    }
    const QChar c(static_cast<char16_t>(point));
    const char octet = CodePage::EncodeCaractere(c);
    if (octet != '?' || point == u'?')
        return octet;
    ++remplaces;
    for (const auto &l : SansDecomposition)
        if (l.Lettre == point)
            return l.Base;
    const QString decomposee = c.decomposition();
    if (!decomposee.isEmpty() && decomposee.front().unicode() < 0x80 && decomposee.front().isLetter())
        return static_cast<char>(decomposee.front().unicode());
    return '?';
}

// UTF-8 bytes turned into Windows-1252, appended to `sortie`. At the first
// byte that does not begin a valid sequence, `invalide` is set and decoding
// stops there. Returns the bytes used: an incomplete sequence at the end
// waits for the next read unless `fin` (then it is invalid).
std::size_t Utf8Vers1252(const unsigned char *s, std::size_t taille, bool fin, std::string &sortie, std::size_t &remplaces, bool &invalide)
{
    std::size_t i = 0;
    while (i < taille) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            sortie.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        std::size_t suite = 0;
        char32_t point = 0;
        char32_t minimum = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            suite = 1;
            point = b & 0x1F;
            minimum = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            suite = 2;
            point = b & 0x0F;
            minimum = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            suite = 3;
            point = b & 0x07;
            minimum = 0x10000;
        }
        bool valide = suite > 0;
        for (std::size_t k = 1; valide && k <= suite; ++k) {
            if (i + k >= taille) {
                if (!fin)
                    return i; // the rest of the sequence comes with the next read
                valide = false;
            } else if ((s[i + k] & 0xC0) != 0x80) {
                valide = false;
            } else {
                point = (point << 6) | (s[i + k] & 0x3F);
            }
        }
        if (valide && (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)))
            valide = false;
        if (!valide) {
            // Decoding stops here: no "?" in place of a letter.
            invalide = true;
            return i;
        }
        sortie.push_back(Octet1252(point, remplaces));
        i += suite + 1;
    }
    return i;
}

// UTF-16 turned into Windows-1252, appended to `sortie`. A surrogate pair is
// one character: one "?". Returns the bytes used; a last odd byte, or a high
// surrogate without its pair, waits for the next read unless `fin` (then an
// odd byte is dropped).
std::size_t Utf16Vers1252(const unsigned char *s, std::size_t taille, bool grosBoutiste, bool fin, std::string &sortie, std::size_t &remplaces)
{
    auto unite = [s, grosBoutiste](std::size_t i) {
        return grosBoutiste ? char16_t((s[i] << 8) | s[i + 1]) : char16_t((s[i + 1] << 8) | s[i]);
    };
    std::size_t i = 0;
    for (; i + 1 < taille; i += 2) {
        const char16_t u = unite(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= taille && !fin)
                return i;
            if (i + 3 < taille) {
                const char16_t basse = unite(i + 2);
                if (basse >= 0xDC00 && basse <= 0xDFFF)
                    i += 2;
            }
            sortie.push_back('?');
            ++remplaces;
            continue;
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            sortie.push_back('?');
            ++remplaces;
        } else {
            sortie.push_back(Octet1252(u, remplaces));
        }
    }
    return fin ? taille : i;
}
// Pairs of bytes that are a UTF-8 letter of Windows-1252's upper half
// ("Ã©" for "é"): in a text read as Windows-1252, the sign of a part saved
// in UTF-8 ("Ã" followed by "©", "¨"... is no French or German text).
std::size_t CompteSuitesUtf8(const char *octets, std::size_t taille)
{
    std::size_t nombre = 0;
    const auto *b = reinterpret_cast<const unsigned char *>(octets);
    for (std::size_t k = 0; k + 1 < taille; ++k) {
        // Eight bytes of ASCII begin no pair: passed a word at a time.
        while (k + 9 <= taille && (Octets::Mot(octets + k) & Octets::Haut) == 0)
            k += 8;
        if (k + 1 < taille && (b[k] == 0xC2 || b[k] == 0xC3 || b[k] == 0xC5) && b[k + 1] >= 0x80 && b[k + 1] <= 0xBF)
            ++nombre;
    }
    return nombre;
}
// The first CR or LF of the bytes, or null: eight bytes at a time, one
// pass for both (a line is short: two searches would cost more than it).
const char *FinDeLigne(const char *p, std::size_t taille)
{
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t Sept = 0x7F7F7F7F7F7F7F7Full;
        // The high bit of each byte of x that is zero, exactly (no carry between bytes).
        const auto zeros = [](std::uint64_t x) { return ~(((x & Sept) + Sept) | x | Sept); };
        for (; i + 8 <= taille; i += 8) {
            const std::uint64_t mot = Octets::Mot(p + i);
            const std::uint64_t fins = zeros(mot ^ (Octets::Un * '\r')) | zeros(mot ^ (Octets::Un * '\n'));
            if (fins != 0)
                return p + i + static_cast<std::size_t>(std::countr_zero(fins)) / 8;
        }
    }
    for (; i < taille; ++i)
        if (p[i] == '\r' || p[i] == '\n')
            return p + i;
    return nullptr;
}
} // namespace

void TListeSource::TLibereEtat::operator()(XXH3_state_s *etat) const
{
    XXH3_freeState(etat);
}

void ErreurIndexListe(qsizetype index)
{
    throw EErreur(QStringLiteral("Index de liste hors limites (%1)").arg(index));
}

TListeSource::~TListeSource()
{
    Ferme();
}

void TListeSource::Ferme()
{
    if (Descripteur >= 0)
        ::close(Descripteur);
    Descripteur = -1;
}

// The whole file read once more, apart: valid UTF-8 with other characters
// than ASCII, which a Windows-1252 text almost never is.
bool TListeSource::EnUtf8SansMarque() const
{
    bool nonAscii = false;
    std::size_t reste = 0;
    if (Descripteur < 0)
        return Encodage::Utf8Valide(reinterpret_cast<const unsigned char *>(Memoire.constData()), static_cast<std::size_t>(Memoire.size()), reste, nonAscii) && reste == 0
            && nonAscii;
    std::string bloc(TailleBloc + 4, '\0');
    off_t position = 0;
    for (;;) {
        const ssize_t n = ::pread(Descripteur, bloc.data() + reste, TailleBloc, position);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ErreurLecture(Nom, errno);
        }
        if (n == 0)
            return reste == 0 && nonAscii;
        position += n;
        const std::size_t taille = reste + static_cast<std::size_t>(n);
        if (!Encodage::Utf8Valide(reinterpret_cast<const unsigned char *>(bloc.data()), taille, reste, nonAscii))
            return false;
        std::memmove(bloc.data(), bloc.data() + taille - reste, reste);
    }
}

void TListeSource::Reinitialise()
{
    PositionMemoire = 0;
    Codage = TCodage::Windows1252;
    NombreRemplaces = 0;
    if (!EmpreinteConnue)
        NombreSuitesUtf8 = 0; // counted by a first reading to the end, kept by the next
    CodageConnu = false;
    FinFichier = false;
    Brut.clear();
    Tampon.clear();
    Debut = 0;
    DejaCherche = 0;
    SauteLF = false;
    NumeroLigne = 0;
    if (!Empreinte) {
        Empreinte.reset(XXH3_createState());
        if (!Empreinte)
            throw std::bad_alloc();
    }
    XXH3_64bits_reset(Empreinte.get());
    OctetsLus = 0;
    LectureFinie = false;
}

void TListeSource::FinDeLecture()
{
    if (LectureFinie)
        return;
    LectureFinie = true;
    const std::uint64_t empreinte = XXH3_64bits_digest(Empreinte.get());
    if (!EmpreinteConnue) {
        EmpreinteConnue = true;
        PremiereEmpreinte = empreinte;
        PremiereTaille = OctetsLus;
    } else if (empreinte != PremiereEmpreinte || OctetsLus != PremiereTaille) {
        throw EErreur(QStringLiteral("le fichier source a changé pendant la conversion"));
    }
}

void TListeSource::Ouvre(const QByteArray &nom)
{
    Ferme();
    Memoire.clear();
    TailleBloc = TailleBlocParDefaut;
    Nom = nom;
    // Without blocking: a named pipe with no writer would hold the open for
    // ever, before its kind could be told.
    const int fd = ::open(nom.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw EErreur(QStringLiteral("Impossible d'ouvrir le fichier \"%1\" : %2").arg(QFile::decodeName(nom), RaisonLecture(errno)));
    Descripteur = fd;
    struct stat etat {};
    if (::fstat(fd, &etat) != 0)
        ErreurLecture(nom, errno);
    if (const int drapeaux = ::fcntl(fd, F_GETFL); drapeaux < 0 || ::fcntl(fd, F_SETFL, drapeaux & ~O_NONBLOCK) != 0)
        ErreurLecture(nom, errno);
    if (S_ISDIR(etat.st_mode))
        ErreurLecture(nom, EISDIR);
    if (!S_ISREG(etat.st_mode))
        throw EErreur(QStringLiteral("Le fichier \"%1\" n'est pas un fichier ordinaire (un tube ou un périphérique) : il doit être lu deux fois, "
                                     "une pour les contrôles et une pour l'écriture ; enregistrez-le d'abord dans un fichier")
                          .arg(QFile::decodeName(nom)));
    TailleFichier = etat.st_size;
    DateFichier = static_cast<long long>(etat.st_mtim.tv_sec) * 1000000000LL + etat.st_mtim.tv_nsec;
    Peripherique = etat.st_dev;
    Inode = etat.st_ino;
    SansMarqueUtf8.reset();
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    EmpreinteConnue = false;
    Reinitialise();
}

void TListeSource::OuvreOctets(QByteArray octets, std::size_t tailleBloc)
{
    Ferme();
    Nom.clear();
    Memoire = std::move(octets);
    TailleBloc = std::max<std::size_t>(tailleBloc, 1);
    Peripherique = 0;
    Inode = 0;
    SansMarqueUtf8.reset();
    EmpreinteConnue = false;
    Reinitialise();
}

bool TListeSource::MemeFichier(dev_t peripherique, ino_t inode) const
{
    return Descripteur >= 0 && Peripherique == peripherique && Inode == inode;
}

void TListeSource::Rembobine()
{
    if (Descripteur >= 0) {
        struct stat etat {};
        if (::fstat(Descripteur, &etat) != 0)
            ErreurLecture(Nom, errno);
        const long long date = static_cast<long long>(etat.st_mtim.tv_sec) * 1000000000LL + etat.st_mtim.tv_nsec;
        if (etat.st_size != TailleFichier || date != DateFichier)
            throw EErreur(QStringLiteral("Le fichier \"%1\" a changé pendant la conversion").arg(QFile::decodeName(Nom)));
        if (::lseek(Descripteur, 0, SEEK_SET) != 0)
            ErreurLecture(Nom, errno);
    }
    Reinitialise();
}

std::size_t TListeSource::LitBrut(char *destination, std::size_t taille)
{
    if (Descripteur < 0) {
        const std::size_t n = std::min(taille, static_cast<std::size_t>(Memoire.size()) - PositionMemoire);
        std::memcpy(destination, Memoire.constData() + PositionMemoire, n);
        PositionMemoire += n;
        XXH3_64bits_update(Empreinte.get(), destination, n);
        OctetsLus += n;
        if (n == 0 && taille > 0)
            FinDeLecture();
        return n;
    }
    for (;;) {
        const ssize_t n = ::read(Descripteur, destination, taille);
        if (n >= 0) {
            XXH3_64bits_update(Empreinte.get(), destination, static_cast<std::size_t>(n));
            OctetsLus += static_cast<std::uint64_t>(n);
            if (n == 0 && taille > 0)
                FinDeLecture();
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR)
            ErreurLecture(Nom, errno);
    }
}

// Appends the next block of the file to the buffer, decoded; the lines
// already given are dropped first.
void TListeSource::Remplit()
{
    if (Debut > 0) {
        Tampon.erase(0, Debut);
        Debut = 0;
    }
    if (!CodageConnu) {
        // The byte order mark decides; it needs up to three bytes, four to
        // tell UTF-32's.
        while (Brut.size() < 4) {
            const std::size_t ancien = Brut.size();
            Brut.resize(ancien + TailleBloc);
            const std::size_t n = LitBrut(Brut.data() + ancien, TailleBloc);
            Brut.resize(ancien + n);
            if (n == 0) {
                FinFichier = true;
                break;
            }
        }
        const std::string_view debut = std::string_view(Brut).substr(0, 4);
        // With its mark, or without ("V\0\0\0", "\0\0\0V").
        if (debut == std::string_view("\xFF\xFE\0\0", 4) || debut == std::string_view("\0\0\xFE\xFF", 4)
            || (debut.size() == 4 && (debut.substr(1) == std::string_view("\0\0\0", 3) || debut.substr(0, 3) == std::string_view("\0\0\0", 3))))
            throw EErreur(QStringLiteral("Le fichier source est en UTF-32, un codage que Sepafil ne lit pas : enregistrez-le en UTF-8 ou en Windows-1252"));
        if (const Encodage::TMarque marque = Encodage::Marque(Brut); marque.Taille > 0) {
            Codage = marque.Encodage;
            Brut.erase(0, marque.Taille);
        } else {
            // "V\0I\0R\0": UTF-16 saved without its mark, which no text of
            // this program holds.
            if (debut.find('\0') != std::string_view::npos)
                throw EErreur(QStringLiteral("Le fichier source est en UTF-16 sans marque d'ordre des octets (BOM), un codage que Sepafil ne lit pas "
                                             "(des octets nuls entre les lettres) : enregistrez-le en UTF-8 ou en Windows-1252"));
            if (!SansMarqueUtf8)
                SansMarqueUtf8 = EnUtf8SansMarque();
            if (*SansMarqueUtf8)
                Codage = TCodage::Utf8;
        }
        CodageConnu = true;
        Decode(FinFichier);
        return;
    }
    if (Codage == TCodage::Windows1252) {
        // Straight into the buffer: nothing to decode.
        const std::size_t ancien = Tampon.size();
        Tampon.resize(ancien + TailleBloc);
        const std::size_t n = LitBrut(Tampon.data() + ancien, TailleBloc);
        Tampon.resize(ancien + n);
        if (!EmpreinteConnue)
            NombreSuitesUtf8 += CompteSuitesUtf8(Tampon.data() + ancien, n);
        FinFichier = n == 0;
        return;
    }
    const std::size_t ancien = Brut.size();
    Brut.resize(ancien + TailleBloc);
    const std::size_t n = LitBrut(Brut.data() + ancien, TailleBloc);
    Brut.resize(ancien + n);
    FinFichier = n == 0;
    Decode(FinFichier);
}

void TListeSource::Decode(bool fin)
{
    const auto *b = reinterpret_cast<const unsigned char *>(Brut.data());
    std::size_t utilises = 0;
    switch (Codage) {
    case TCodage::Windows1252:
        if (!EmpreinteConnue)
            NombreSuitesUtf8 += CompteSuitesUtf8(Brut.data(), Brut.size());
        Tampon.append(Brut);
        utilises = Brut.size();
        break;
    case TCodage::Utf8: {
        bool invalide = false;
        utilises = Utf8Vers1252(b, Brut.size(), fin, Tampon, NombreRemplaces, invalide);
        if (invalide) {
            // The line the bad bytes are on: those given, then those decoded since.
            qsizetype ligne = NumeroLigne + 1;
            std::size_t k = Debut;
            if (SauteLF && k < Tampon.size() && Tampon[k] == '\n')
                ++k; // the end of a line already given
            for (const std::size_t premier = k; k < Tampon.size(); ++k)
                if (Tampon[k] == '\r' || (Tampon[k] == '\n' && (k == premier || Tampon[k - 1] != '\r')))
                    ++ligne;
            throw EErreur(QStringLiteral("Le fichier source est déclaré en UTF-8 par sa marque d'ordre des octets (BOM), mais sa ligne %1 n'est pas de l'UTF-8 "
                                         "valide (du texte Windows-1252 collé dedans ?) : rien n'est fait ; enregistrez de nouveau tout le fichier en UTF-8")
                              .arg(ligne));
        }
        break;
    }
    case TCodage::Utf16LE:
    case TCodage::Utf16BE:
        utilises = Utf16Vers1252(b, Brut.size(), Codage == TCodage::Utf16BE, fin, Tampon, NombreRemplaces);
        break;
    }
    Brut.erase(0, utilises);
}

bool TListeSource::Suivante(std::string_view &ligne)
{
    if (!CodageConnu)
        Remplit();
    for (;;) {
        if (SauteLF) {
            if (Debut < Tampon.size()) {
                if (Tampon[Debut] == '\n')
                    ++Debut;
                SauteLF = false;
            } else if (!FinFichier) {
                Remplit();
                continue;
            } else {
                SauteLF = false;
            }
        }
        const char *p = Tampon.data() + Debut;
        const std::size_t reste = Tampon.size() - Debut;
        const char *fin = FinDeLigne(p + DejaCherche, reste - DejaCherche);
        if (fin) {
            const std::size_t longueur = static_cast<std::size_t>(fin - p);
            ligne = std::string_view(p, longueur);
            Debut += longueur + 1;
            DejaCherche = 0;
            SauteLF = *fin == '\r';
            ++NumeroLigne;
            return true;
        }
        if (FinFichier) {
            if (reste == 0)
                return false;
            // The Ctrl-Z an old editor puts after the last value, without a
            // line end: the end of the file, as on a line of its own.
            std::size_t longueur = reste;
            while (longueur > 0 && p[longueur - 1] == '\x1A')
                --longueur;
            ligne = std::string_view(p, longueur == 0 ? reste : longueur);
            Debut = Tampon.size();
            DejaCherche = 0;
            ++NumeroLigne;
            return true;
        }
        DejaCherche = reste;
        Remplit();
    }
}

void DecoupeChamps(std::string_view ligne, std::vector<std::string_view> &champs)
{
    champs.clear();
    std::size_t debut = 0;
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time, every "|" among them found at once (the
        // fields are short: one search each would cost more than the field).
        constexpr std::uint64_t Sept = 0x7F7F7F7F7F7F7F7Full;
        for (; i + 8 <= ligne.size(); i += 8) {
            const std::uint64_t x = Octets::Mot(ligne.data() + i) ^ (Octets::Un * static_cast<unsigned char>('|'));
            // The high bit of each byte that is zero in x, exactly (no carry between bytes).
            std::uint64_t barres = ~(((x & Sept) + Sept) | x | Sept);
            while (barres != 0) {
                const std::size_t separateur = i + static_cast<std::size_t>(std::countr_zero(barres)) / 8;
                champs.push_back(ligne.substr(debut, separateur - debut));
                debut = separateur + 1;
                barres &= barres - 1;
            }
        }
    }
    for (; i < ligne.size(); ++i) {
        if (ligne[i] == '|') {
            champs.push_back(ligne.substr(debut, i - debut));
            debut = i + 1;
        }
    }
    champs.push_back(ligne.substr(debut));
}

std::string_view Champ(const std::vector<std::string_view> &champs, std::size_t index)
{
    if (index >= champs.size())
        ErreurIndexListe(static_cast<qsizetype>(index));
    return champs[index];
}
