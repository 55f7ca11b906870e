#include "MotsEtNombres.h"

#include "CodePage.h"
#include "Nombres.h"

namespace
{
bool EstDelimiteur(const TDelimiteurs &Delims, char C)
{
    return Delims.test(static_cast<unsigned char>(C));
}
} // namespace

TDelimiteurs Delimiteurs(QByteArrayView Caracteres)
{
    TDelimiteurs d;
    for (char c : Caracteres)
        d.set(static_cast<unsigned char>(c));
    return d;
}

bool EstChiffre(char C)
{
    return Nombres::EstChiffre(C);
}

bool QueDesChiffres(QByteArrayView S)
{
    for (char c : S)
        if (!EstChiffre(c))
            return false;
    return true;
}

std::int32_t ChaineEnEntier(QByteArrayView S)
{
    return Nombres::LitEntier(CodePage::Decode(S)).value_or(0);
}

double ChaineEnReel(QByteArrayView S)
{
    return Nombres::LitReel(CodePage::Decode(S)).value_or(0.0);
}

std::uint16_t PositionMot(std::uint16_t N, QByteArrayView S, const TDelimiteurs &Delims, char Guillemet)
{
    // Positions are 16-bit like the word numbers: a longer text is seen up to there.
    const int L = static_cast<int>(std::min<qsizetype>(S.size(), 65535));
    int C = 0;
    int P = 1;
    int resultat = 0;
    bool guillemets = false;
    const auto car = [&](int position) { return S[position - 1]; };
    while (P <= L && C != N) {
        if (EstDelimiteur(Delims, car(P)) && car(P) != Guillemet) {
            if (P == 1)
                ++C;
            ++P;
        }
        if (P <= L)
            ++C;
        if (C == N) {
            resultat = P;
        } else {
            while (P <= L && (guillemets || !EstDelimiteur(Delims, car(P)))) {
                if (car(P) == Guillemet)
                    guillemets = !guillemets;
                ++P;
            }
        }
    }
    return static_cast<std::uint16_t>(resultat);
}

QByteArray ExtraitMot(std::uint16_t N, QByteArrayView S, const TDelimiteurs &Delims, char Guillemet)
{
    QByteArray resultat;
    int P = PositionMot(N, S, Delims, Guillemet);
    if (P == 0)
        return resultat;
    const int L = static_cast<int>(std::min<qsizetype>(S.size(), 65535));
    bool guillemets = false;
    while (P <= L && (guillemets || !EstDelimiteur(Delims, S[P - 1]))) {
        if (S[P - 1] == Guillemet)
            guillemets = !guillemets;
        if (resultat.size() < 255)
            resultat.append(S[P - 1]);
        ++P;
    }
    return resultat;
}
