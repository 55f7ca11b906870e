#include "Decodage.h"

#include <QStringList>

namespace
{
// A SCANTECH frame: ESC sequences ("B0"/"B1" a line, "%" clear, ".n" a font),
// texts, and ETX ending each text. Shown as the sequences named and the
// texts quoted, then what the kiosk shows.
class TDecodeurSCANTECH final : public IDecodeur
{
public:
    QString Decode(const QByteArray &Trame) override
    {
        QStringList elements;
        QStringList champs{QString()}; // texts between two ETX
        QString texte;
        bool dansTexte = false;
        const auto fermeTexte = [&] {
            if (dansTexte)
                elements << QLatin1Char('"') + texte + QLatin1Char('"');
            texte.clear();
            dansTexte = false;
        };
        for (qsizetype i = 0; i < Trame.size(); ++i) {
            const auto octet = static_cast<unsigned char>(Trame[i]);
            if (octet == 0x1B) {
                fermeTexte();
                QString sequence = QStringLiteral("<ESC>");
                if (i + 1 < Trame.size()) {
                    const char suite = Trame[i + 1];
                    const bool deuxCaracteres = (suite == 'B' || suite == '.') && i + 2 < Trame.size();
                    sequence += QLatin1Char(suite);
                    ++i;
                    if (deuxCaracteres)
                        sequence += QLatin1Char(Trame[++i]);
                }
                elements << sequence;
            } else if (octet == 0x03) {
                fermeTexte();
                elements << QStringLiteral("<ETX>");
                champs << QString();
            } else if (octet == 0x0D) {
                fermeTexte();
                elements << QStringLiteral("<CR>");
            } else if (octet >= 0x20 && octet < 0x7F) {
                dansTexte = true;
                texte += QLatin1Char(static_cast<char>(octet));
                champs.last() += QLatin1Char(static_cast<char>(octet));
            } else {
                fermeTexte();
                elements << QStringLiteral("<%1>").arg(octet, 2, 16, QLatin1Char('0'));
            }
        }
        fermeTexte();
        return elements.join(QLatin1Char(' ')) + QLatin1Char('\n') + Affichage(champs);
    }

private:
    // The head's ESC sequences sit in the first field, so the texts are the
    // fields themselves: label (or code), price (or message), then "PROMO".
    static QString Affichage(const QStringList &Champs)
    {
        const QString premier = Champs.value(0);
        const QString second = Champs.value(1);
        if (second == QLatin1String("CODE NON TROUVE"))
            return QStringLiteral("=> code \"%1\" : CODE NON TROUVE").arg(premier);
        if (Champs.value(2) == QLatin1String("PROMO"))
            return QStringLiteral("=> \"%1\" en PROMO à %2").arg(premier, second);
        return QStringLiteral("=> \"%1\" à %2").arg(premier, second);
    }
};
} // namespace

std::unique_ptr<IDecodeur> CreeDecodeurSCANTECH()
{
    return std::make_unique<TDecodeurSCANTECH>();
}
