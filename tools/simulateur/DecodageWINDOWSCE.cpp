#include "Decodage.h"

namespace
{
class TDecodeurWINDOWSCE final : public IDecodeur
{
public:
    QString Decode(const QByteArray &Trame) override { return QString::fromLatin1(Trame.toHex(' ')); }
};
} // namespace

std::unique_ptr<IDecodeur> CreeDecodeurWINDOWSCE()
{
    return std::make_unique<TDecodeurWINDOWSCE>();
}
