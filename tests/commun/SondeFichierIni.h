#pragma once

// What the tests look at inside an INI file and the program never asks: the
// encoding it was read in, and whether a key is there at all.

#include "FichierIni.h"

#include <QString>

struct TSondeFichierIni {
    static TFichierIni::Encodage EncodageFichier(const TFichierIni &Ini) { return Ini.EncodageFichier(); }
    static bool ExisteCle(const TFichierIni &Ini, const QString &Section, const QString &Cle) { return Ini.ExisteCle(Section, Cle); }
};
