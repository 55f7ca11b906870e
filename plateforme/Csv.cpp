/*
 * Writes one text as a CSV field, with an extra guard for listings opened in a spreadsheet.
 */
#include "Csv.h"

namespace Csv
{
QString Champ(const QString &texte)
{
    const bool guillemets = texte.contains(QLatin1Char(';')) || texte.contains(QLatin1Char('"')) || texte.contains(QLatin1Char('\n'))
        || texte.contains(QLatin1Char('\r')) || (!texte.isEmpty() && (texte.front().isSpace() || texte.back().isSpace()));
    if (!guillemets)
        return texte;
    QString t = texte;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString CelluleSure(const QString &texte)
{
    // The apostrophe goes in before Champ, so it ends up inside the quotes: =A1;B1 becomes
    // "'=A1;B1".
    if (!texte.isEmpty() && QStringLiteral("=+-@\t\r").contains(texte.front()))
        return Champ(QLatin1Char('\'') + texte);
    return Champ(texte);
}
} // namespace Csv
