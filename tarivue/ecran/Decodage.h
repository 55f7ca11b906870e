#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace EcranGEMPSY
{
class TEcran;
}
namespace EcranWINDOWSCE
{
class TEcran;
}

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
};

// The decoders of the two models with a screen also keep that screen.
class TDecodeurGEMPSY : public IDecodeur
{
public:
    virtual const EcranGEMPSY::TEcran &Ecran() const = 0;
};

class TDecodeurWINDOWSCE : public IDecodeur
{
public:
    virtual const EcranWINDOWSCE::TEcran &Ecran() const = 0;
};

std::unique_ptr<IDecodeur> CreeDecodeurSCANTECH();
std::unique_ptr<TDecodeurGEMPSY> CreeDecodeurGEMPSY();
std::unique_ptr<TDecodeurWINDOWSCE> CreeDecodeurWINDOWSCE();
