// Writes a Sepafil source file of N credit transfers or direct debits, in
// Windows-1252 like the files the accounting exports: names with accents and
// "&", valid IBANs, real-looking BICs, amounts with two decimals.
//
//   sepafil_generateur VIR|PRE nombre fichier

#include "CodePage.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// xorshift64*: the same file for the same arguments, on every machine.
struct THasard {
    std::uint64_t Etat = 0x9E3779B97F4A7C15ull;
    std::uint64_t Suivant()
    {
        Etat ^= Etat >> 12;
        Etat ^= Etat << 25;
        Etat ^= Etat >> 27;
        return Etat * 0x2545F4914F6CDD1Dull;
    }
    std::size_t Parmi(std::size_t n) { return static_cast<std::size_t>(Suivant() % n); }
};

std::vector<std::string> En1252(const QStringList &textes)
{
    std::vector<std::string> resultat;
    for (const QString &t : textes)
        resultat.push_back(CodePage::Encode(t).toStdString());
    return resultat;
}

// A French IBAN: 23 characters of bank, branch, account and RIB key, and the
// two check digits that make the whole pass mod 97.
std::string Iban(THasard &h)
{
    std::string bban;
    for (int i = 0; i < 21; ++i)
        bban.push_back(static_cast<char>('0' + h.Parmi(10)));
    // The RIB key: 97 - (89 bank + 15 branch + 3 account) mod 97.
    const auto nombre = [&bban](std::size_t debut, std::size_t n) { return std::stoull(bban.substr(debut, n)) % 97; };
    const unsigned long long rib = 97 - (89 * nombre(0, 5) + 15 * nombre(5, 5) + 3 * nombre(10, 11)) % 97;
    bban.push_back(static_cast<char>('0' + rib / 10));
    bban.push_back(static_cast<char>('0' + rib % 10));
    // "FR00" moved to the end: F = 15, R = 27.
    int reste = 0;
    for (char c : bban + "152700")
        reste = (reste * 10 + (c - '0')) % 97;
    const int cle = 98 - reste;
    return "FR" + std::string(1, static_cast<char>('0' + cle / 10)) + std::string(1, static_cast<char>('0' + cle % 10)) + bban;
}

std::string Montant(THasard &h)
{
    const std::uint64_t centimes = 1 + h.Parmi(2500000);
    char tampon[32];
    std::snprintf(tampon, sizeof tampon, "%llu.%02llu", static_cast<unsigned long long>(centimes / 100),
                  static_cast<unsigned long long>(centimes % 100));
    return tampon;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 || (std::string(argv[1]) != "VIR" && std::string(argv[1]) != "PRE")) {
        std::fprintf(stderr, "Usage : %s VIR|PRE nombre fichier\n", argv[0]);
        return 2;
    }
    const bool virement = std::string(argv[1]) == "VIR";
    const long nombre = std::strtol(argv[2], nullptr, 10);

    const auto prenoms = En1252({QStringLiteral("Amélie"), QStringLiteral("Jérôme"), QStringLiteral("Zoé"), QStringLiteral("François"),
                                 QStringLiteral("Hélène"), QStringLiteral("Noël"), QStringLiteral("Inès"), QStringLiteral("Loïc"),
                                 QStringLiteral("Céline"), QStringLiteral("Benoît"), QStringLiteral("Agnès"), QStringLiteral("Raphaël")});
    const auto noms = En1252({QStringLiteral("Lefèvre"), QStringLiteral("Dupré"), QStringLiteral("Bézier"), QStringLiteral("Mégret"),
                              QStringLiteral("Garçon"), QStringLiteral("Müller"), QStringLiteral("Désiré"), QStringLiteral("Berthelot"),
                              QStringLiteral("Cœur"), QStringLiteral("Lemaître"), QStringLiteral("Pérez"), QStringLiteral("Faÿ")});
    const auto societes = En1252({QStringLiteral("Boulangerie %1 & Fils"), QStringLiteral("Crèmerie %1 & Cie"),
                                  QStringLiteral("SARL %1 Frères"), QStringLiteral("Établissements %1")});
    const std::vector<std::string> bics = {"BNPAFRPP", "AGRIFRPP", "SOGEFRPP", "CCBPFRPP", "CMCIFRPP", "CEPAFRPP", "PSSTFRPPPAR", "CRLYFRPP"};

    THasard h;
    std::string texte;
    texte.reserve(static_cast<std::size_t>(nombre) * 120 + 1024);
    auto ligne = [&texte](const std::string &l) {
        texte += l;
        texte += "\r\n";
    };
    const std::string emetteur = CodePage::Encode(QStringLiteral("Coopérative des Artisans & Commerçants")).toStdString();
    ligne(virement ? "VIR" : "PRE");
    ligne(virement ? "VIR-BENCH-000001" : "PRE-BENCH-000001");
    // Made today at midnight, for a week on (a weekday): dates in the past
    // are refused or warned.
    const QDate aujourdhui = QDate::currentDate();
    QDate demande = aujourdhui.addDays(7);
    while (demande.dayOfWeek() > 5)
        demande = demande.addDays(1);
    ligne(aujourdhui.toString(Qt::ISODate).toStdString() + "T00:00:00");
    ligne(emetteur);
    ligne(virement ? "LOT-VIR-000001" : "LOT-PRE-000001");
    ligne(demande.toString(Qt::ISODate).toStdString());
    ligne(emetteur);
    ligne(Iban(h));
    ligne("AGRIFRPP");
    if (!virement)
        ligne("FR72ZZZ123456");

    char reference[32];
    for (long i = 1; i <= nombre; ++i) {
        std::string nom;
        if (h.Parmi(4) == 0) {
            const std::string &modele = societes[h.Parmi(societes.size())];
            nom = modele.substr(0, modele.find("%1")) + noms[h.Parmi(noms.size())] + modele.substr(modele.find("%1") + 2);
        } else {
            nom = prenoms[h.Parmi(prenoms.size())] + ' ' + noms[h.Parmi(noms.size())];
        }
        std::snprintf(reference, sizeof reference, virement ? "FACT-%07ld" : "COTIS-%07ld", i);
        std::string l = std::string(reference) + '|' + Montant(h) + '|' + bics[h.Parmi(bics.size())] + '|' + nom + '|' + Iban(h);
        if (!virement) {
            char mandat[64];
            std::snprintf(mandat, sizeof mandat, "|20%02d-%02d-%02d|MANDAT-%07ld", static_cast<int>(10 + h.Parmi(14)),
                          static_cast<int>(1 + h.Parmi(12)), static_cast<int>(1 + h.Parmi(28)), i);
            l += mandat;
        }
        ligne(l);
    }

    std::FILE *f = std::fopen(argv[3], "wb");
    if (!f || std::fwrite(texte.data(), 1, texte.size(), f) != texte.size() || std::fclose(f) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
