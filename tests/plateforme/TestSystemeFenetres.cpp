// Whether a window could be seen, from the environment: a platform that
// paints nowhere, a display named but not answering, and displays that
// answer (a listening socket where an X server or a Wayland compositor
// would be).

#include "SystemeFenetres.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// A listening Unix socket: abstract when the name begins with "@".
class TPriseEcoute
{
public:
    explicit TPriseEcoute(const QByteArray &Nom)
    {
        FPrise = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        const bool abstrait = Nom.startsWith('@');
        const QByteArray chemin = abstrait ? Nom.mid(1) : Nom;
        std::memcpy(adresse.sun_path + (abstrait ? 1 : 0), chemin.constData(), static_cast<std::size_t>(chemin.size()));
        const auto longueur = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstrait ? 1 : 0) + static_cast<std::size_t>(chemin.size()));
        Ecoute = ::bind(FPrise, reinterpret_cast<const sockaddr *>(&adresse), abstrait ? longueur : static_cast<socklen_t>(sizeof adresse)) == 0
            && ::listen(FPrise, 4) == 0;
    }
    ~TPriseEcoute() { ::close(FPrise); }
    bool Ecoute = false;

private:
    int FPrise = -1;
};

// The display variables of the case, the others removed; put back after.
class TEnvironnement
{
public:
    explicit TEnvironnement(const std::map<std::string, QByteArray> &Valeurs)
    {
        for (const char *nom : Noms) {
            FAnciennes[nom] = qEnvironmentVariableIsSet(nom) ? std::optional<QByteArray>(qgetenv(nom)) : std::nullopt;
            const auto valeur = Valeurs.find(nom);
            if (valeur == Valeurs.end())
                qunsetenv(nom);
            else
                qputenv(nom, valeur->second);
        }
    }
    ~TEnvironnement()
    {
        for (const auto &[nom, valeur] : FAnciennes) {
            if (valeur)
                qputenv(nom.c_str(), *valeur);
            else
                qunsetenv(nom.c_str());
        }
    }

private:
    static constexpr const char *Noms[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "TMPDIR"};
    std::map<std::string, std::optional<QByteArray>> FAnciennes;
};

TEST(SystemeFenetres, AffichageVisibleSelonLEnvironnement)
{
    // An X display number that no server of this machine holds, given a
    // listening socket by the test.
    int numero = 90;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(numero)))
        ++numero;
    const QByteArray x = ":" + QByteArray::number(numero);
    const QByteArray absent = ":" + QByteArray::number(numero + 1);
    QTemporaryDir execution;
    ASSERT_TRUE(execution.isValid());
    const QByteArray dossier = QFile::encodeName(execution.path());

    const struct {
        const char *Cas;
        std::map<std::string, QByteArray> Environnement;
        bool Visible;
    } cas[] = {
        {"rien", {}, false},
        {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", x}}, false},
        {"minimal", {{"QT_QPA_PLATFORM", "minimal"}}, false},
        {"X sans serveur", {{"DISPLAY", absent}}, false},
        {"X sans serveur, xcb imposé", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", absent}}, false},
        {"X qui répond", {{"DISPLAY", x}}, true},
        {"X qui répond, écran 0", {{"DISPLAY", x + ".0"}}, true},
        {"X qui répond, liste de plateformes", {{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", x}}, true},
        {"Wayland qui répond", {{"WAYLAND_DISPLAY", "compositeur"}, {"XDG_RUNTIME_DIR", dossier}}, true},
        {"Wayland absent", {{"WAYLAND_DISPLAY", "absent"}, {"XDG_RUNTIME_DIR", dossier}}, false},
        {"autre plateforme", {{"QT_QPA_PLATFORM", "vnc"}}, true},
    };
    TPriseEcoute serveurX("@/tmp/.X11-unix/X" + QByteArray::number(numero));
    ASSERT_TRUE(serveurX.Ecoute);
    TPriseEcoute compositeur(dossier + "/compositeur");
    ASSERT_TRUE(compositeur.Ecoute);
    for (const auto &c : cas) {
        TEnvironnement environnement(c.Environnement);
        EXPECT_EQ(SystemeFenetres::AffichageVisible(), c.Visible) << c.Cas;
    }
}

TEST(SystemeFenetres, PlateformesQuiNePeignentNullePart)
{
    for (const char *plateforme : {"offscreen", "minimal", "minimalegl"})
        EXPECT_FALSE(SystemeFenetres::PlateformeVisible(plateforme)) << plateforme;
    for (const char *plateforme : {"xcb", "wayland", "vnc"})
        EXPECT_TRUE(SystemeFenetres::PlateformeVisible(plateforme)) << plateforme;
}

// Outside a desktop session (no XDG_RUNTIME_DIR), the folder Qt would fall
// back on is named beforehand, so that Qt takes it without its English
// warning; a session's own value is left alone.
QStringList MessagesQt;

TEST(SystemeFenetres, DossierExecutionSansAvertissementDeQt)
{
    QTemporaryDir temporaire;
    ASSERT_TRUE(temporaire.isValid());
    const QByteArray racine = QFile::encodeName(temporaire.path());
    TEnvironnement environnement({{"TMPDIR", racine}});
    const passwd *compte = ::getpwuid(::geteuid());
    ASSERT_NE(compte, nullptr);
    const QByteArray attendu = racine + "/runtime-" + compte->pw_name;
    const auto mode = [&] {
        struct stat infos {};
        return ::stat(attendu.constData(), &infos) == 0 ? infos.st_mode & 07777 : 0;
    };

    for (const char *etape : {"dossier créé", "dossier existant aux droits trop larges"}) {
        SCOPED_TRACE(etape);
        qunsetenv("XDG_RUNTIME_DIR");
        MessagesQt.clear();
        const QtMessageHandler avant = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &Texte) { MessagesQt << Texte; });
        SystemeFenetres::PrepareDossierExecution();
        const QString chemin = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        qInstallMessageHandler(avant);
        EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), attendu);
        EXPECT_EQ(chemin, QFile::decodeName(attendu));
        EXPECT_TRUE(MessagesQt.isEmpty()) << MessagesQt.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(mode(), 0700u);
        ASSERT_EQ(::chmod(attendu.constData(), 0755), 0);
    }

    qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
    SystemeFenetres::PrepareDossierExecution();
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QByteArray("/run/user/1000"));
    EXPECT_EQ(mode(), 0755u) << "the session's value is kept, its fallback untouched";
}
} // namespace
