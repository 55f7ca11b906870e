#include "Decodage.h"

namespace
{
class TDecodeurGEMPSY final : public IDecodeur
{
public:
    QString Decode(const QByteArray &Trame) override { return QString::fromLatin1(Trame.toHex(' ')); }
};
} // namespace

std::unique_ptr<IDecodeur> CreeDecodeurGEMPSY()
{
    return std::make_unique<TDecodeurGEMPSY>();
}
