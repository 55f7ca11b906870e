#pragma once

#include <QString>

// The French reason for a system error number, as told to the operator.
// `Absent` is the text for a missing file or folder (ENOENT), which depends
// on what was being opened.
QString RaisonSysteme(int Numero, const QString &Absent);
