#pragma once

// What the tests look at inside an answer's schedule and the program never
// asks: whether all of it, its last pause included, has been played.

#include "ProgrammeReponse.h"

struct TSondeProgrammeReponse {
    static bool Termine(const TProgrammeReponse &Programme) { return Programme.Termine(); }
};
