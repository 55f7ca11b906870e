#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>

namespace EcranGEMPSY
{
class TEcran;
}
namespace EcranWINDOWSCE
{
class TEcran;
}

// What is shown a kiosk's screen, whichever its kind (the renderer).
class IVueEcran
{
public:
    virtual ~IVueEcran() = default;
    virtual void Montre(const EcranGEMPSY::TEcran &Ecran) = 0;
    virtual void Montre(const EcranWINDOWSCE::TEcran &Ecran) = 0;
};

// Turns the frames a controller sends to a kiosk into readable text, one model
// each. A decoder may keep state across the frames of one run (a screen).
class IDecodeur
{
public:
    virtual ~IDecodeur() = default;

    // Readable text for one received frame (may span several lines).
    virtual QString Decode(const QByteArray &Trame) = 0;

    // What to print once all frames are in (the final screen), or nothing.
    virtual QString Fin() { return {}; }

    // Shows `Vue` the screen the frames decoded so far left; a model without
    // a screen layout shows nothing.
    virtual void MontreEcran(IVueEcran &) const {}
};

// The decoders of the two models with a screen also keep that screen.
class TDecodeurGEMPSY : public IDecodeur
{
public:
    virtual const EcranGEMPSY::TEcran &Ecran() const = 0;
    void MontreEcran(IVueEcran &Vue) const override { Vue.Montre(Ecran()); }
};

class TDecodeurWINDOWSCE : public IDecodeur
{
public:
    virtual const EcranWINDOWSCE::TEcran &Ecran() const = 0;
    void MontreEcran(IVueEcran &Vue) const override { Vue.Montre(Ecran()); }
};

// Whether the decoder keeps a screen to draw.
bool AUnEcran(const IDecodeur &Decodeur);

std::unique_ptr<IDecodeur> CreeDecodeurSCANTECH();
std::unique_ptr<TDecodeurGEMPSY> CreeDecodeurGEMPSY();
std::unique_ptr<TDecodeurWINDOWSCE> CreeDecodeurWINDOWSCE();

// A new decoder of a model found by its code, the name the table of models
// and the simulator's --modele give it ("gempsy", "scantech", "windowsce",
// exactly); null for a code without a decoder. The one place that tells the
// models apart here: the drivers' table of models names no decoder, so that
// the service, which never reads its own frames, carries none.
std::unique_ptr<IDecodeur> DecodeurDuModele(QStringView Code);
