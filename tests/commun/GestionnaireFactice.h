#pragma once

// A fake service manager for the notification tests: a datagram socket that
// NOTIFY_SOCKET names for the object's life, and what reaches it.

#include <QByteArray>

#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

class TGestionnaireFactice
{
public:
    explicit TGestionnaireFactice(const QByteArray &Adresse)
        : FAdresse(Adresse)
    {
        FPrise = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, Adresse.constData(), static_cast<std::size_t>(Adresse.size()));
        socklen_t taille = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<std::size_t>(Adresse.size()));
        if (Adresse.startsWith('@'))
            a.sun_path[0] = '\0';
        else
            ++taille;
        Lie = ::bind(FPrise, reinterpret_cast<sockaddr *>(&a), taille) == 0;
        timeval attente{5, 0};
        ::setsockopt(FPrise, SOL_SOCKET, SO_RCVTIMEO, &attente, sizeof attente);
        qputenv("NOTIFY_SOCKET", Adresse);
    }
    ~TGestionnaireFactice()
    {
        qunsetenv("NOTIFY_SOCKET");
        ::close(FPrise);
        if (!FAdresse.startsWith('@'))
            ::unlink(FAdresse.constData());
    }
    // The next notification, "(rien)" after 5 s.
    QByteArray Recoit()
    {
        char tampon[4096];
        const ssize_t n = ::recv(FPrise, tampon, sizeof tampon, 0);
        return n < 0 ? QByteArray("(rien)") : QByteArray(tampon, n);
    }

    bool Lie = false;

private:
    QByteArray FAdresse;
    int FPrise = -1;
};
