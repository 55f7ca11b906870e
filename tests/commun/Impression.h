#pragma once

// Readable failure messages: Qt texts and bytes printed as text rather than
// as the bytes of their storage, and parameterised cases named by their field
// `Nom`.

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

inline void PrintTo(const QString &Texte, std::ostream *Flux)
{
    *Flux << '"' << Texte.toStdString() << '"';
}

inline void PrintTo(const QByteArray &Octets, std::ostream *Flux)
{
    *Flux << '"' << Octets.toStdString() << '"';
}

// INSTANTIATE_TEST_SUITE_P(..., ::testing::ValuesIn(Cas), NomDuCas()): each
// case is shown under its `Nom` (letters, digits and "_" only).
struct NomDuCas {
    template <typename TCas>
    std::string operator()(const ::testing::TestParamInfo<TCas> &Cas) const
    {
        return std::string(Cas.param.Nom);
    }
};
