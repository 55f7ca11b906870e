#include "Erreur.h"
#include "PortReseau.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// The one reader of the port fields (both settings dialogs and the Telnet
// page): a whole number from 1 to 65535, never cut to 16 bits.
TEST(Ports, ChampDePort)
{
    EXPECT_EQ(Ports::LitPort(QStringLiteral("1234")), 1234);
    EXPECT_EQ(Ports::LitPort(QStringLiteral(" 65535 ")), 65535);
    EXPECT_EQ(Ports::LitPort(QStringLiteral("1")), 1);
    const std::pair<const char *, const char *> refus[] = {
        {"abc", "'abc' n'est pas un nombre entier valide"},
        {"", "'' n'est pas un nombre entier valide"},
        {"12.5", "'12.5' n'est pas un nombre entier valide"},
        {"0", "Le port 0 n'est pas compris entre 1 et 65535"},
        {"65536", "Le port 65536 n'est pas compris entre 1 et 65535"},
        {"70000", "Le port 70000 n'est pas compris entre 1 et 65535"},
        {"-1", "Le port -1 n'est pas compris entre 1 et 65535"},
    };
    for (const auto &[texte, message] : refus) {
        try {
            Ports::LitPort(QString::fromLatin1(texte));
            ADD_FAILURE() << texte;
        } catch (const EErreur &e) {
            EXPECT_EQ(e.Message, QString::fromLatin1(message));
        }
    }
}

// A port of the settings file: refused with the key, the value and the file.
TEST(Ports, PortDuFichierDeParametres)
{
    EXPECT_EQ(Ports::PortParametre(QStringLiteral("PORT ECOUTE GEMPSY"), 65535, QStringLiteral("/x/Quillon_Borne.ini")), 65535);
    for (const std::int64_t valeur : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{70000}}) {
        try {
            Ports::PortParametre(QStringLiteral("PORT EMISSION WINDOWSCE"), valeur, QStringLiteral("/x/Quillon_Borne.ini"));
            ADD_FAILURE() << valeur;
        } catch (const EErreur &e) {
            EXPECT_EQ(e.Message, QStringLiteral("Le paramètre \"PORT EMISSION WINDOWSCE\" vaut %1 dans \"/x/Quillon_Borne.ini\" : "
                                                "un port est compris entre 1 et 65535")
                                     .arg(valeur));
        }
    }
}
// Who holds a UDP port, read from a copy of /proc: the socket's owner from
// the tables (IPv4 or IPv6, the port in hexadecimal), its process by the
// descriptor that links to the socket's inode; an owner whose process this
// account cannot see is named by its user only. Each case its message.
TEST(Ports, OccupantDuPortUdp)
{
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    ASSERT_TRUE(QDir(proc.path()).mkpath(QStringLiteral("net")));
    const auto ecrit = [&](const QString &Chemin, const QByteArray &Texte) {
        QFile f(proc.filePath(Chemin));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Texte);
    };
    const QByteArray entete = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n";
    // 9000 = 0x2328 held by uid 0 through inode 4711 (IPv4); 9001 = 0x2329
    // by uid 65534 through 4712 (IPv6), whose process is not visible; 9003 =
    // 0x232B by systemd (pid 1) through 4713.
    ecrit(QStringLiteral("net/udp"), entete + "  12: 0100007F:1F90 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 999 2 0 0\n"
                                              " 443: 00000000:2328 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 4711 2 0 0\n");
    ecrit(QStringLiteral("net/udp6"), entete + "  77: 00000000000000000000000000000000:2329 00000000000000000000000000000000:0000 07 00000000:00000000 00:00000000 "
                                               "00000000 65534        0 4712 2 0 0\n"
                                               "  78: 00000000000000000000000000000000:232B 00000000000000000000000000000000:0000 07 00000000:00000000 00:00000000 "
                                               "00000000     0        0 4713 2 0 0\n");
    ASSERT_TRUE(QDir(proc.path()).mkpath(QStringLiteral("321/fd")));
    ASSERT_TRUE(QDir(proc.path()).mkpath(QStringLiteral("1/fd")));
    ASSERT_TRUE(QDir(proc.path()).mkpath(QStringLiteral("654/fd")));
    ASSERT_TRUE(QDir(proc.path()).mkpath(QStringLiteral("self")));
    ecrit(QStringLiteral("321/comm"), "nc\n");
    ecrit(QStringLiteral("654/comm"), "tarivued\n");
    ASSERT_EQ(::symlink("socket:[999]", QFile::encodeName(proc.filePath(QStringLiteral("654/fd/3"))).constData()), 0);
    ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(proc.filePath(QStringLiteral("321/fd/0"))).constData()), 0);
    ASSERT_EQ(::symlink("socket:[4711]", QFile::encodeName(proc.filePath(QStringLiteral("321/fd/5"))).constData()), 0);

    const std::optional<Ports::TOccupant> nc = Ports::OccupantUdp(9000, proc.path());
    ASSERT_TRUE(nc);
    EXPECT_EQ(nc->Pid, 321);
    EXPECT_EQ(nc->Commande, QStringLiteral("nc"));
    EXPECT_EQ(nc->Utilisateur, QStringLiteral("root"));
    EXPECT_EQ(Ports::MessagePortOccupe(9000, nc),
              QStringLiteral("Le programme nc (pid 321, utilisateur root) tient déjà le port UDP 9000 : il doit être arrêté pour que le contrôleur écoute"));

    const std::optional<Ports::TOccupant> cache = Ports::OccupantUdp(9001, proc.path());
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->Pid, 0);
    EXPECT_EQ(cache->Utilisateur, QStringLiteral("nobody"));
    EXPECT_EQ(Ports::MessagePortOccupe(9001, cache),
              QStringLiteral("Un programme de l'utilisateur nobody tient déjà le port UDP 9001 : il doit être arrêté pour que le contrôleur écoute "
                             "(l'administrateur le trouve avec \"ss -ulpn sport = :9001\")"));

    const std::optional<Ports::TOccupant> controleur = Ports::OccupantUdp(8080, proc.path());
    ASSERT_TRUE(controleur) << "0x1F90 is 8080";
    EXPECT_EQ(Ports::MessagePortOccupe(8080, controleur),
              QStringLiteral("Un autre contrôleur de prix (tarivued, pid 654, utilisateur root) écoute déjà sur le port UDP 8080"));

    // The service's socket, held by systemd: seen (as root) or not.
    ecrit(QStringLiteral("1/comm"), "systemd\n");
    ASSERT_EQ(::symlink("socket:[4713]", QFile::encodeName(proc.filePath(QStringLiteral("1/fd/50"))).constData()), 0);
    const std::optional<Ports::TOccupant> systemd = Ports::OccupantUdp(9003, proc.path());
    ASSERT_TRUE(systemd);
    EXPECT_EQ(Ports::MessagePortOccupe(9003, systemd),
              QStringLiteral("systemd tient déjà le port UDP 9003 pour le service du contrôleur (la prise tarivue@CODE.socket) : arrêtez la "
                             "prise et le service (systemctl stop tarivue@CODE.socket tarivue@CODE) pour lancer le contrôleur à la main"));
    EXPECT_EQ(Ports::MessagePortOccupe(9003, Ports::TOccupant{0, QString(), QStringLiteral("root")}),
              QStringLiteral("Un programme de l'utilisateur root tient déjà le port UDP 9003 : il doit être arrêté pour que le contrôleur écoute "
                             "(l'administrateur le trouve avec \"ss -ulpn sport = :9003\" ; si c'est la prise du service, tarivue@CODE.socket : "
                             "systemctl stop tarivue@CODE.socket tarivue@CODE)"));

    EXPECT_FALSE(Ports::OccupantUdp(9002, proc.path()));
    EXPECT_EQ(Ports::MessagePortOccupe(9002, std::nullopt), QStringLiteral("Un autre programme tient déjà le port UDP 9002"));
}
} // namespace
