#include "SystemeFenetres.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <cstddef>
#include <cstring>

#include <cerrno>

#include <netdb.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Whether something accepts a connection at a local socket (abstract when the
// name begins with "@"), or at a TCP port of a host.
bool RepondLocal(const QByteArray &chemin)
{
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    const bool abstrait = chemin.startsWith('@');
    const QByteArray nom = abstrait ? chemin.mid(1) : chemin;
    if (static_cast<std::size_t>(nom.size()) + 1 >= sizeof adresse.sun_path) {
        ::close(s);
        return false;
    }
    std::memcpy(adresse.sun_path + (abstrait ? 1 : 0), nom.constData(), static_cast<std::size_t>(nom.size()));
    const auto longueur = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstrait ? 1 : 0) + static_cast<std::size_t>(nom.size()));
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr *>(&adresse), abstrait ? longueur : static_cast<socklen_t>(sizeof adresse)) == 0;
    ::close(s);
    return ok;
}

bool RepondTcp(const QByteArray &hote, int port)
{
    addrinfo indications{};
    indications.ai_socktype = SOCK_STREAM;
    addrinfo *resultats = nullptr;
    if (::getaddrinfo(hote.constData(), QByteArray::number(port).constData(), &indications, &resultats) != 0)
        return false;
    bool ok = false;
    for (addrinfo *a = resultats; a && !ok; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0)
            continue;
        ok = ::connect(s, a->ai_addr, a->ai_addrlen) == 0;
        ::close(s);
    }
    ::freeaddrinfo(resultats);
    return ok;
}

// An X display ("[host]:number[.screen]") that accepts connections.
bool XRepond(const QByteArray &display)
{
    const qsizetype deuxPoints = display.lastIndexOf(':');
    if (deuxPoints < 0)
        return false;
    QByteArray hote = display.left(deuxPoints);
    QByteArray numero = display.mid(deuxPoints + 1);
    if (const qsizetype point = numero.indexOf('.'); point >= 0)
        numero.truncate(point);
    bool ok = false;
    const int n = numero.toInt(&ok);
    if (!ok || n < 0)
        return false;
    if (hote.isEmpty() || hote == "unix")
        return RepondLocal("@/tmp/.X11-unix/X" + numero) || RepondLocal("/tmp/.X11-unix/X" + numero);
    if (hote.startsWith('/'))
        return RepondLocal(display); // a socket path, as some systems give it
    return RepondTcp(hote, 6000 + n);
}

bool WaylandRepond(const QByteArray &nom)
{
    if (nom.startsWith('/'))
        return RepondLocal(nom);
    const QByteArray dossier = qgetenv("XDG_RUNTIME_DIR");
    return !dossier.isEmpty() && RepondLocal(dossier + '/' + nom);
}
} // namespace

namespace SystemeFenetres
{
bool PlateformeVisible(QByteArrayView Plateforme)
{
    return Plateforme != "offscreen" && Plateforme != "minimal" && Plateforme != "minimalegl";
}

bool AffichageVisible()
{
    const QByteArray plateforme = qgetenv("QT_QPA_PLATFORM").split(';').constFirst().split(':').constFirst().trimmed();
    if (!PlateformeVisible(plateforme))
        return false;
    const QByteArray x = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (plateforme == "xcb")
        return XRepond(x);
    if (plateforme.startsWith("wayland"))
        return WaylandRepond(wayland.isEmpty() ? QByteArray("wayland-0") : wayland);
    if (!plateforme.isEmpty())
        return true;
    return (!wayland.isEmpty() && WaylandRepond(wayland)) || (!x.isEmpty() && XRepond(x));
}

void PrepareDossierExecution()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const uid_t compte = ::geteuid();
    const passwd *p = ::getpwuid(compte);
    const QByteArray nom = p != nullptr ? QByteArray(p->pw_name) : QByteArray::number(compte);
    const QByteArray dossier = QFile::encodeName(QDir::tempPath()) + "/runtime-" + nom;
    if (::mkdir(dossier.constData(), 0700) != 0 && errno != EEXIST)
        return;
    struct stat infos {};
    if (::lstat(dossier.constData(), &infos) != 0 || !S_ISDIR(infos.st_mode) || infos.st_uid != compte)
        return; // Qt says what is wrong with it
    if ((infos.st_mode & 07777) != 0700 && ::chmod(dossier.constData(), 0700) != 0)
        return;
    qputenv("XDG_RUNTIME_DIR", dossier);
}
} // namespace SystemeFenetres
