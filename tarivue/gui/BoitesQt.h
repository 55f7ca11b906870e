#pragma once

#include "Messages.h"

// The message boxes of a session with a display.
class TBoitesQt final : public IBoitesMessage
{
public:
    void Avertissement(const QString &Texte) override;
    void Information(const QString &Texte) override;
    bool Question(const QString &Texte) override;
};
