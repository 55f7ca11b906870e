#pragma once

#include <QString>

#include <new>
#include <stdexcept>

// The one exception type of the project: a failure carrying the French text
// that the operation's boundary shows or logs after its own prefix.
class EErreur : public std::runtime_error
{
public:
    explicit EErreur(const QString &message)
        : std::runtime_error(message.toStdString()), Message(message)
    {
    }

    const QString Message;
};

// The text of any exception caught at an operation's boundary.
inline QString MessageDe(const std::exception &e)
{
    if (const auto *erreur = dynamic_cast<const EErreur *>(&e))
        return erreur->Message;
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("mémoire insuffisante");
    return QString::fromLocal8Bit(e.what());
}
