#include "Decodage.h"

namespace
{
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
