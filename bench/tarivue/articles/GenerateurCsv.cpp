// Writes an article file of N articles in the import format of
// tarivue-articles, for the import benchmark:
//   tarivue_articles_generateur N fichier.csv
// Codes are those of the lookup benchmark's database, in a shuffled order (as
// a catalogue export lists them by family, not by code); every column is
// filled, labels carry accents, and one in fifty a ";" and quotes.

#include "BaseArticles.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <numeric>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage : tarivue_articles_generateur NOMBRE FICHIER.csv\n");
        return 2;
    }
    const long nombre = std::strtol(argv[1], nullptr, 10);
    if (nombre <= 0 || nombre > 10000000) {
        std::fprintf(stderr, "Nombre d'articles invalide : %s\n", argv[1]);
        return 2;
    }
    QFile fichier(QString::fromLocal8Bit(argv[2]));
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "Impossible d'écrire %s\n", argv[2]);
        return 1;
    }
    // A multiplier prime to every count used here walks the indices in a
    // scattered order, each once.
    constexpr long long Pas = 7919;
    long long pas = Pas;
    while (std::gcd(pas, static_cast<long long>(nombre)) != 1)
        pas += 2;
    QByteArray tampon = "CODEEAN;CODEINTERNE;LIBELLE;PVTTC;PROMODU;PROMOAU;PROMOTTC\n";
    for (long j = 0; j < nombre; ++j) {
        const int i = static_cast<int>((j * pas) % nombre);
        const QString code = i % 10 == 7 ? BaseArticles::CodePoids(i / 10)
            : i % 10 == 8                ? BaseArticles::CodePrix(i / 10)
                                         : BaseArticles::CodeNormal(i);
        tampon += code.toLatin1();
        tampon += ';';
        tampon += BaseArticles::CodeInterne(i).toLatin1();
        tampon += ';';
        if (i % 50 == 0)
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
