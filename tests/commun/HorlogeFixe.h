#pragma once

// The clock of every date-dependent rule fixed to an instant for the life of
// the object, then given back to the system, even when the test fails.

#include "DateHeure.h"

#include <QDateTime>

class THorlogeFixe
{
public:
    explicit THorlogeFixe(const QDateTime &Instant) { Regle(Instant); }
    ~THorlogeFixe() { Horloge::Remplace({}); }
    THorlogeFixe(const THorlogeFixe &) = delete;
    THorlogeFixe &operator=(const THorlogeFixe &) = delete;

    // Moves the clock to another instant.
    void Regle(const QDateTime &Instant)
    {
        Horloge::Remplace([Instant] { return Instant; });
    }
};
