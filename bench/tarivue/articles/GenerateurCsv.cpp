// Writes an article file of N articles in the import format of
// tarivue-articles, for the import benchmarks:
//   tarivue_articles_generateur [--croissant] N fichier.csv
// Codes are those of the lookup benchmark's database. By default they come in
// a shuffled order (as a catalogue export lists them by family, not by code);
// every column is filled, labels carry accents, and one in fifty a ";" and
// quotes. With --croissant they come in ascending order and every label is
// quoted, with a ";" and accents inside (as a head office's export by code
// writes them). In both, one line in five has a promotion.

#include "BaseArticles.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

namespace
{
QString Code(int Indice)
{
    return Indice % 10 == 7 ? BaseArticles::CodePoids(Indice / 10)
        : Indice % 10 == 8  ? BaseArticles::CodePrix(Indice / 10)
                            : BaseArticles::CodeNormal(Indice);
}
} // namespace

int main(int argc, char *argv[])
{
    const bool croissant = argc == 4 && std::strcmp(argv[1], "--croissant") == 0;
    if (argc != 3 && !croissant) {
        std::fprintf(stderr, "Usage : tarivue_articles_generateur [--croissant] NOMBRE FICHIER.csv\n");
        return 2;
    }
    const char *texteNombre = argv[argc - 2];
    const char *nomFichier = argv[argc - 1];
    const long nombre = std::strtol(texteNombre, nullptr, 10);
    if (nombre <= 0 || nombre > 10000000) {
        std::fprintf(stderr, "Nombre d'articles invalide : %s\n", texteNombre);
        return 2;
    }
    QFile fichier(QString::fromLocal8Bit(nomFichier));
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "Impossible d'écrire %s\n", nomFichier);
        return 1;
    }
    // The order of the articles: the indices sorted by code, or walked in a
    // scattered order by a multiplier prime to the count (each index once).
    std::vector<int> ordre(static_cast<std::size_t>(nombre));
    if (croissant) {
        std::vector<std::pair<QByteArray, int>> codes;
        codes.reserve(ordre.size());
        for (int i = 0; i < nombre; ++i)
            codes.emplace_back(Code(i).toLatin1(), i);
        std::sort(codes.begin(), codes.end());
        for (std::size_t j = 0; j < codes.size(); ++j)
            ordre[j] = codes[j].second;
    } else {
        long long pas = 7919;
        while (std::gcd(pas, static_cast<long long>(nombre)) != 1)
            pas += 2;
        for (long j = 0; j < nombre; ++j)
            ordre[static_cast<std::size_t>(j)] = static_cast<int>((j * pas) % nombre);
    }
    QByteArray tampon = "CODEEAN;CODEINTERNE;LIBELLE;PVTTC;PROMODU;PROMOAU;PROMOTTC\n";
    for (const int i : ordre) {
        tampon += Code(i).toLatin1();
        tampon += ';';
        tampon += BaseArticles::CodeInterne(i).toLatin1();
        tampon += ';';
        if (croissant)
            tampon += "\"CAFÉ MOULU ; PUR ARABICA N°" + QByteArray::number(i) + " — ÉTÉ\"";
        else if (i % 50 == 0)
            tampon += "\"CRÈME \"\"BIO\"\" ; POT " + QByteArray::number(i) + "\"";
        else
            tampon += "ARTICLE ÉPICERIE N°" + QByteArray::number(i);
        tampon += ';';
        tampon += QByteArray::number(1 + i % 5000) + '.' + QByteArray::number(10 + i % 90);
        if (i % 5 == 0)
            tampon += ";2026-01-01;2026-12-31 23:59:59;" + QByteArray::number(1 + i % 3000) + ".50\n";
        else
            tampon += ";;;\n";
        if (tampon.size() > (1 << 20)) {
            fichier.write(tampon);
            tampon.clear();
        }
    }
    fichier.write(tampon);
    return fichier.flush() ? 0 : 1;
}
