#pragma once

// What the tests and benchmarks reach inside a data module and the program
// never does: the article store itself, to put one of their own in its place
// (a store that fails, one opened without the folders) or to drop it.

#include "UDataModule.h"

#include <memory>

struct TSondeDM {
    static std::unique_ptr<IMagasinArticles> &Magasin(TDM &Dm) { return Dm.F_Article; }
};
