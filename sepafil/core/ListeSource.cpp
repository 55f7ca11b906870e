/*
 * Loads a text file whole, brings it to Windows-1252 and cuts it into lines and fields without
 * copying them. `ChargeFichier` reads the bytes and hands them to `ChargeOctets`, which converts
 * them in place if a byte order mark asks for it, then records each line as a view into `Texte`.
 * `DecoupeChamps` cuts such a line into further views of the same buffer, so lines and fields are
 * valid only while that buffer lives. A wrong line or field index ends in the same
 * `ErreurIndexListe`.
 */
#include "ListeSource.h"

#include "CodePage.h"
#include "Erreur.h"
#include "RaisonSysteme.h"

#include <QFile>

#include <cerrno>
#include <cstring>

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

// Windows-1252 byte of a code point, "?" when the code page has none.
char Octet1252(char32_t point)
{
    // A `QChar` holds 16 bits; without this test the cast below would cut U+10041 down to U+0041
    // and return "A".
    if (point > 0xFFFF)
        return '?';
    return CodePage::EncodeCaractere(QChar(static_cast<char16_t>(point)));
}

// UTF-8 after its byte order mark, turned into Windows-1252 in place (never
// longer than the UTF-8). Every byte that does not begin a valid sequence
// becomes one "?".
qsizetype Utf8Vers1252(char *octets, qsizetype debut, qsizetype taille)
{
    const auto *s = reinterpret_cast<const unsigned char *>(octets);
    // Each turn of the loop writes one byte and consumes at least one, so `ecrit` never overtakes
    // `i` and no unread byte is overwritten.
    qsizetype ecrit = 0;
    qsizetype i = debut;
    while (i < taille) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            octets[ecrit++] = static_cast<char>(b);
            ++i;
            continue;
        }
        int suite = 0;
        char32_t point = 0;
        char32_t minimum = 0;
        // The lead byte gives the number of continuation bytes and the first bits. C0 and C1 are
        // left out because they could only start overlong forms. The euro sign E2 82 AC starts
        // with 2, then becomes 0x82 and 0x20AC, which Windows-1252 writes as the single byte 0x80.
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
        for (int k = 1; valide && k <= suite; ++k) {
            if (i + k >= taille || (s[i + k] & 0xC0) != 0x80)
                valide = false;
            else
                point = (point << 6) | (s[i + k] & 0x3F);
        }
        // Refuses overlong forms, surrogates and values above Unicode's last code point. E0 80 80
        // has the right shape but gives 0, below the minimum of 0x800.
        if (valide && (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)))
            valide = false;
        // Only the lead byte is skipped, so that a valid character right after a broken sequence
        // is still read.
        if (!valide) {
            octets[ecrit++] = '?';
            ++i;
            continue;
        }
        octets[ecrit++] = Octet1252(point);
        i += suite + 1;
    }
    return ecrit;
}

// UTF-16 after its byte order mark, turned into Windows-1252 in place (half
// the length). A surrogate pair is one character: one "?". A last odd byte is
// dropped.
qsizetype Utf16Vers1252(char *octets, qsizetype debut, qsizetype taille, bool grosBoutiste)
{
    const auto *s = reinterpret_cast<const unsigned char *>(octets);
    qsizetype ecrit = 0;
    for (qsizetype i = debut; i + 1 < taille; i += 2) {
        const char16_t unite = grosBoutiste ? char16_t((s[i] << 8) | s[i + 1]) : char16_t((s[i + 1] << 8) | s[i]);
        // The low half is skipped only if it really is one: after a lone high surrogate, the next
        // unit is read as a character of its own.
        if (unite >= 0xD800 && unite <= 0xDBFF && i + 3 < taille) {
            const char16_t basse = grosBoutiste ? char16_t((s[i + 2] << 8) | s[i + 3]) : char16_t((s[i + 3] << 8) | s[i + 2]);
            if (basse >= 0xDC00 && basse <= 0xDFFF)
                i += 2;
            octets[ecrit++] = '?';
            continue;
        }
        octets[ecrit++] = (unite >= 0xD800 && unite <= 0xDFFF) ? '?' : Octet1252(unite);
    }
    return ecrit;
}
} // namespace

void ErreurIndexListe(qsizetype index)
{
    throw EErreur(QStringLiteral("Index de liste hors limites (%1)").arg(index));
}

void TListeSource::ChargeFichier(const QByteArray &nom)
{
    const int fd = ::open(nom.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EErreur(QStringLiteral("Impossible d'ouvrir le fichier \"%1\" : %2").arg(QFile::decodeName(nom), RaisonLecture(errno)));
    // Closes the descriptor on every way out, the exceptions below included.
    struct FermeAlaFin {
        int fd;
        ~FermeAlaFin() { ::close(fd); }
    } fermeture{fd};

    struct stat etat {};
    if (::fstat(fd, &etat) != 0)
        ErreurLecture(nom, errno);
    // A folder can be opened read-only without error, so it is refused here.
    if (S_ISDIR(etat.st_mode))
        ErreurLecture(nom, EISDIR);

    // Read in one go; a file that grows while being read is read to its end.
    QByteArray octets(etat.st_size > 0 ? static_cast<qsizetype>(etat.st_size) : 0, Qt::Uninitialized);
    qsizetype lus = 0;
    for (;;) {
        // Also true when the file had exactly the announced size, or a size of 0. The buffer must
        // grow then, because a `read` of 0 bytes would return 0 and pass for the end of the file.
        if (lus == octets.size())
            octets.resize(octets.size() + 65536);
        const ssize_t n = ::read(fd, octets.data() + lus, static_cast<std::size_t>(octets.size() - lus));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ErreurLecture(nom, errno);
        }
        if (n == 0)
            break;
        lus += n;
    }
    octets.truncate(lus);
    ChargeOctets(std::move(octets));
}

void TListeSource::ChargeOctets(QByteArray octets)
{
    // The old views point into the old buffer, so they go before it is replaced.
    Lignes.clear();
    Texte = std::move(octets);
    const qsizetype taille = Texte.size();
    const auto *brut = reinterpret_cast<const unsigned char *>(Texte.constData());
    qsizetype longueur = taille;
    if (taille >= 3 && brut[0] == 0xEF && brut[1] == 0xBB && brut[2] == 0xBF)
        longueur = Utf8Vers1252(Texte.data(), 3, taille);
    else if (taille >= 2 && brut[0] == 0xFF && brut[1] == 0xFE)
        longueur = Utf16Vers1252(Texte.data(), 2, taille, false);
    else if (taille >= 2 && brut[0] == 0xFE && brut[1] == 0xFF)
        longueur = Utf16Vers1252(Texte.data(), 2, taille, true);
    // `squeeze` may move the text, so this has to be done before `p` is taken and the views are
    // made.
    if (longueur != taille) {
        Texte.truncate(longueur);
        Texte.squeeze();
    }

    const char *p = Texte.constData();
    const std::size_t n = static_cast<std::size_t>(Texte.size());
    // Next LF and next CR at or after `pos`, each searched again only once
    // passed, so that a file with one kind of break only is scanned once.
    std::size_t prochainLF = 0;
    std::size_t prochainCR = 0;
    bool lfAJour = false;
    bool crAJour = false;
    auto cherche = [p, n](std::size_t depuis, char c) {
        const void *trouve = std::memchr(p + depuis, c, n - depuis);
        return trouve ? static_cast<std::size_t>(static_cast<const char *>(trouve) - p) : n;
    };
    std::size_t pos = 0;
    while (pos < n) {
        // A position before `pos` has been passed and must be searched again. When no break is
        // left the position is `n`, which is never before `pos`, so the rest is not scanned again.
        if (!lfAJour || prochainLF < pos) {
            prochainLF = cherche(pos, '\n');
            lfAJour = true;
        }
        if (!crAJour || prochainCR < pos) {
            prochainCR = cherche(pos, '\r');
            crAJour = true;
        }
        // Without any further break, `fin` is `n` and the last line runs to the end of the text.
        const std::size_t fin = std::min(prochainLF, prochainCR);
        Lignes.emplace_back(p + pos, fin - pos);
        if (fin == n)
            break;
        // CR LF counts as one break: in "A\r\nB", `fin` is 1 and the next line starts at 3. After
        // a final break `pos` equals `n`, which ends the loop without an empty line.
        pos = (p[fin] == '\r' && fin + 1 < n && p[fin + 1] == '\n') ? fin + 2 : fin + 1;
    }
}

std::string_view TListeSource::Ligne(qsizetype index) const
{
    if (index < 0 || index >= Count())
        ErreurIndexListe(index);
    return Lignes[static_cast<std::size_t>(index)];
}

void DecoupeChamps(std::string_view ligne, std::vector<std::string_view> &champs)
{
    // Clearing keeps the vector's capacity, so a caller that reuses it for many lines saves
    // allocations. "A||B" gives "A", "" and "B".
    champs.clear();
    std::size_t debut = 0;
    for (;;) {
        const std::size_t separateur = ligne.find('|', debut);
        if (separateur == std::string_view::npos) {
            champs.push_back(ligne.substr(debut));
            return;
        }
        champs.push_back(ligne.substr(debut, separateur - debut));
        debut = separateur + 1;
    }
}

std::string_view Champ(const std::vector<std::string_view> &champs, std::size_t index)
{
    if (index >= champs.size())
        ErreurIndexListe(static_cast<qsizetype>(index));
    return champs[index];
}
