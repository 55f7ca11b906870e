#include "Decodage.h"

#include <array>

namespace
{
struct TDecodage {
    const char *Code;
    std::unique_ptr<IDecodeur> (*Cree)();
};

const std::array<TDecodage, 3> Decodages = {{
    {"gempsy", []() -> std::unique_ptr<IDecodeur> { return CreeDecodeurGEMPSY(); }},
    {"scantech", CreeDecodeurSCANTECH},
    {"windowsce", []() -> std::unique_ptr<IDecodeur> { return CreeDecodeurWINDOWSCE(); }},
}};

class TTemoin final : public IVueEcran
{
public:
    void Montre(const EcranGEMPSY::TEcran &) override { Vu = true; }
    void Montre(const EcranWINDOWSCE::TEcran &) override { Vu = true; }
    bool Vu = false;
};
} // namespace

bool AUnEcran(const IDecodeur &Decodeur)
{
    TTemoin temoin;
    Decodeur.MontreEcran(temoin);
    return temoin.Vu;
}

std::unique_ptr<IDecodeur> DecodeurDuModele(QStringView Code)
{
    for (const TDecodage &decodage : Decodages)
        if (Code == QLatin1String(decodage.Code))
            return decodage.Cree();
    return nullptr;
}
