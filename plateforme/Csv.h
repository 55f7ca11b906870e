#pragma once

#include <QString>

// The CSV that both programs write (";" between fields, as French
// spreadsheets read it), and read back where they import it.
namespace Csv
{
// A field: between quotes, its quotes doubled, when it holds ";", a quote or
// a line break, or begins or ends with a blank (which a reader would trim);
// as it is otherwise.
QString Champ(const QString &texte);

// A field a spreadsheet opens: one that it would run as a formula (beginning
// with "=", "+", "-", "@", a tab or a carriage return) is kept as text behind
// a "'", then quoted as `Champ`. For listings people open, never for a file
// read back.
QString CelluleSure(const QString &texte);
} // namespace Csv
