#pragma once

// Runs a piece of a test as another account than root, which reads and
// writes anything: a child process becomes "nobody" (and member of one more
// group, when given) and gives back its text.

#include <QString>

#include <gtest/gtest.h>

#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace AutreCompte
{
constexpr uid_t Personne = 65534; // nobody, and the group nogroup

inline QString CommePersonne(const std::function<QString()> &Action, gid_t GroupeEnPlus = Personne)
{
    int tube[2];
    if (::pipe(tube) != 0)
        return QStringLiteral("pipe impossible");
    const pid_t fils = ::fork();
    if (fils == 0) {
        ::close(tube[0]);
        const gid_t groupes[] = {Personne, GroupeEnPlus};
        if (::setgroups(2, groupes) != 0 || ::setgid(Personne) != 0 || ::setuid(Personne) != 0)
            ::_exit(2);
        const QByteArray texte = Action().toUtf8();
        const ssize_t n = ::write(tube[1], texte.constData(), static_cast<std::size_t>(texte.size()));
        ::_exit(n == texte.size() ? 0 : 1);
    }
    ::close(tube[1]);
    QByteArray texte;
    char tampon[4096];
    ssize_t n;
    while ((n = ::read(tube[0], tampon, sizeof tampon)) > 0)
        texte.append(tampon, n);
    ::close(tube[0]);
    int statut = 0;
    ::waitpid(fils, &statut, 0);
    EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << "le fils n'a pas pu devenir nobody";
    return QString::fromUtf8(texte);
}
} // namespace AutreCompte
