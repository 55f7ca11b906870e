#include "TexteBorne.h"

#include <QList>

namespace
{
// Characters whose plain form is not their decomposition without accents:
// ligatures, letters of their own, the euro sign and typographic punctuation.
struct TPliage {
    char16_t Caractere;
    const char *Forme;
};

constexpr TPliage Pliages[] = {
    {u'\u00A0', " "},
    {u'\u00AB', "\""},
    {u'\u00BB', "\""},
    {u'\u00AD', "-"},
    {u'\u00B5', "u"},
    {u'\u00AA', "a"},
    {u'\u00BA', "o"},
    {u'\u00B9', "1"},
    {u'\u00B2', "2"},
    {u'\u00B3', "3"},
    {u'\u00C6', "AE"},
    {u'\u00E6', "ae"},
    {u'\u00D0', "D"},
    {u'\u00F0', "d"},
    {u'\u00D8', "O"},
    {u'\u00F8', "o"},
    {u'\u00DE', "TH"},
    {u'\u00FE', "th"},
    {u'\u00DF', "ss"},
    {u'\u00D7', "x"},
    {u'\u0152', "OE"},
    {u'\u0153', "oe"},
    {u'\u0192', "f"},
    {u'\u2013', "-"},
    {u'\u2014', "-"},
    {u'\u2018', "'"},
    {u'\u2019', "'"},
    {u'\u201A', ","},
    {u'\u201C', "\""},
    {u'\u201D', "\""},
    {u'\u201E', "\""},
    {u'\u2022', "."},
    {u'\u2026', "..."},
    {u'\u2039', "<"},
    {u'\u203A', ">"},
    {u'\u20AC', "EUR"},
    {u'\u2122', "TM"},
    {u'\u00A9', "(C)"},
    {u'\u00AE', "(R)"},
};

bool EstControle(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void AjouteForme(QString &Resultat, char32_t c)
{
    if (EstControle(c)) {
        Resultat += QLatin1Char(' ');
        return;
    }
    if (c < 0x80) {
        Resultat += QChar(static_cast<char16_t>(c));
        return;
    }
    for (const TPliage &p : Pliages) {
        if (p.Caractere == c) {
            Resultat += QLatin1String(p.Forme);
            return;
        }
    }
    // A letter with accents: its canonical decomposition, without the
    // combining marks, when that leaves plain ASCII.
    const QString decompose = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D);
    QString base;
    for (const QChar d : decompose) {
        if (d.category() == QChar::Mark_NonSpacing)
            continue;
        if (d.unicode() >= 0x80 || EstControle(d.unicode())) {
            base.clear();
            break;
        }
        base += d;
    }
    Resultat += base.isEmpty() ? QStringLiteral("?") : base;
}
} // namespace

namespace TexteBorne
{
QString Plie(const QString &Texte)
{
    QString resultat;
    resultat.reserve(Texte.size());
    for (const char32_t c : Texte.toUcs4())
        AjouteForme(resultat, c);
    return resultat;
}
} // namespace TexteBorne
