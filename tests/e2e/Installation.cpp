#include "Installation.h"

#include "Erreur.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>

#include <sys/types.h>
#include <unistd.h>

const char *const PreferencesMagasin = "NORME_EAN13=1\r\nNORME_EAN8=1\r\nRADICAL_CODE_PRIX01=21\r\n"
                                       "RADICAL_CODE_PRIX02=99\r\nRADICAL_CODE_POIDS01=28\r\n";

QString ProgrammeE2E()
{
    static const QString programme = [] {
        const QString option = QStringLiteral("--programme=");
        for (const QString &argument : QCoreApplication::arguments())
            if (argument.startsWith(option))
                return argument.mid(option.size());
        return QStringLiteral("tarivue");
    }();
    return programme;
}

bool ProgrammeAvecFenetre()
{
    return ProgrammeE2E() == QLatin1String("tarivue");
}

int CodeApresEchecDuDemarrage()
{
    return ProgrammeAvecFenetre() ? 0 : 1;
}

namespace
{
QString DossierInstallations()
{
    // Under the build folder, so that the program can be hard-linked there.
    const QString dossier = QDir(QStringLiteral(QUILLON_BIN_DIR)).filePath(QStringLiteral("../e2e-installations"));
    QDir().mkpath(dossier);
    return QDir(dossier).filePath(QStringLiteral("installation-XXXXXX"));
}
} // namespace

TInstallation::TInstallation(const QString &CodeDossier, bool AvecCheminServeur)
    : FRacine(DossierInstallations()), FCodeDossier(CodeDossier), FAvecCheminServeur(AvecCheminServeur)
{
    if (!FRacine.isValid())
        throw EErreur(QStringLiteral("Dossier temporaire impossible : ") + FRacine.errorString());
    QDir().mkpath(DossierProgramme());
    QDir().mkpath(CheminFichiers());

    // QUILLON.INI is read from the program's own folder: the program must sit
    // in the installation. A hard link keeps the build's binary; a copy works
    // as well (it links statically).
    const QByteArray source = QFile::encodeName(QStringLiteral(QUILLON_BIN_DIR "/") + ProgrammeE2E());
    const QByteArray cible = QFile::encodeName(Programme());
    if (::link(source.constData(), cible.constData()) != 0 && !QFile::copy(QString::fromLocal8Bit(source), Programme()))
        throw EErreur(QStringLiteral("Impossible de placer le programme dans ") + DossierProgramme());

    if (FAvecCheminServeur)
        EcritFichier(QDir(DossierProgramme()).filePath(QStringLiteral("QUILLON.INI")),
                     "[COMMUN]\r\nCHEMIN_SERVEUR=" + QFile::encodeName(CheminApplication()) + "\r\n");
}

QString TInstallation::Programme() const
{
    return QDir(DossierProgramme()).filePath(ProgrammeE2E());
}

QString TInstallation::DossierProgramme() const
{
    return FRacine.filePath(QStringLiteral("programme"));
}

QString TInstallation::CheminApplication() const
{
    return FAvecCheminServeur ? FRacine.filePath(QStringLiteral("serveur")) : DossierProgramme();
}

QString TInstallation::CheminFichiers() const
{
    return QDir(CheminApplication()).filePath(QLatin1Char('$') + FCodeDossier);
}

QString TInstallation::CheminBase() const
{
    return QDir(CheminFichiers()).filePath(QStringLiteral("QUILLON_FICHIERS.db"));
}

void TInstallation::EcritParametresBorne(int TypeDeBorne, const std::vector<std::pair<QString, QString>> &AutresCles,
                                         int TypeRecherche) const
{
    QString texte = QStringLiteral("[BORNE PRIX]\r\nTYPE DE BORNE=%1\r\nTYPE RECHERCHE=%2\r\n").arg(TypeDeBorne).arg(TypeRecherche);
    for (const auto &[cle, valeur] : AutresCles)
        texte += cle + QLatin1Char('=') + valeur + QStringLiteral("\r\n");
    EcritFichier(QDir(CheminApplication()).filePath(QStringLiteral("Quillon_Borne.ini")), texte.toLatin1());
}

void TInstallation::EcritPreferences(const QString &Lignes) const
{
    EcritFichier(QDir(CheminFichiers()).filePath(QStringLiteral("PREFERENCES.INI")),
                 (QStringLiteral("[COMMUN]\r\n") + Lignes).toLatin1());
}

void TInstallation::CreeBase(const std::vector<TArticleE2E> &Articles) const
{
    EcritArticles(CheminBase(), Articles);
}

void TInstallation::EcritFichier(const QString &Chemin, const QByteArray &Contenu)
{
    QFile fichier(Chemin);
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate) || fichier.write(Contenu) != Contenu.size())
        throw EErreur(QStringLiteral("Impossible d'écrire ") + Chemin);
}

TTarivue::TTarivue(const TInstallation &Installation)
    : FInstallation(Installation)
{
}

TTarivue::~TTarivue()
{
    if (FProcessus.state() != QProcess::NotRunning) {
        FProcessus.kill();
        FProcessus.waitForFinished(10000);
    }
}

QStringList TTarivue::DefautArguments() const
{
    return {QStringLiteral("-D") + FInstallation.CodeDossier(), QStringLiteral("-A"), QStringLiteral("-T")};
}

void TTarivue::Lance(const QStringList &Arguments)
{
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    // tarivued needs no window system: nothing of it is left in its
    // environment.
    if (ProgrammeAvecFenetre())
        environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        for (const char *variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environnement.remove(QString::fromLatin1(variable));
    environnement.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    if (ModifieEnvironnement)
        ModifieEnvironnement(environnement);
    FProcessus.setProcessEnvironment(environnement);
    FProcessus.setStandardOutputFile(QProcess::nullDevice());
    FProcessus.setReadChannel(QProcess::StandardError);
    FProcessus.setWorkingDirectory(FInstallation.DossierProgramme());
    FProcessus.start(FInstallation.Programme(), Arguments);
    if (!FProcessus.waitForStarted(20000))
        ADD_FAILURE() << ProgrammeE2E().toStdString() << " n'a pas démarré : " << FProcessus.errorString().toStdString();
}

quint16 TTarivue::Demarre()
{
    return Demarre(DefautArguments());
}

quint16 TTarivue::Demarre(const QStringList &Arguments)
{
    static const QString Activation = QStringLiteral("Activation UDP OK Port ecoute = ");
    Lance(Arguments);
    if (!AttendTexte(Activation)) {
        ADD_FAILURE() << "pas de ligne d'activation ; sortie d'erreur :\n"
                      << ErreurStandard().toStdString();
        return 0;
    }
    // The port ends the line.
    const QString erreur = ErreurStandard();
    const qsizetype debut = erreur.indexOf(Activation) + Activation.size();
    const QDeadlineTimer echeance(5000);
    while (ErreurStandard().indexOf(QLatin1Char('\n'), debut) < 0 && !echeance.hasExpired())
        FProcessus.waitForReadyRead(50);
    const QString tout = ErreurStandard();
    const qsizetype fin = tout.indexOf(QLatin1Char('\n'), debut);
    return static_cast<quint16>(tout.mid(debut, fin < 0 ? -1 : fin - debut).trimmed().toUInt());
}

bool TTarivue::AttendTexte(const QString &Texte, int AttenteMs)
{
    const QDeadlineTimer echeance(AttenteMs);
    for (;;) {
        if (ErreurStandard().contains(Texte))
            return true;
        if (FProcessus.state() == QProcess::NotRunning || echeance.hasExpired())
            return ErreurStandard().contains(Texte);
        FProcessus.waitForReadyRead(static_cast<int>(std::clamp<qint64>(echeance.remainingTime(), 1, 100)));
    }
}

QString TTarivue::ErreurStandard()
{
    FErreur += FProcessus.readAllStandardError();
    return QString::fromUtf8(FErreur);
}

bool TTarivue::EnCours() const
{
    return FProcessus.state() != QProcess::NotRunning;
}

int TTarivue::Arrete(int AttenteMs)
{
    if (FProcessus.state() != QProcess::NotRunning)
        FProcessus.terminate();
    return AttendFin(AttenteMs);
}

int TTarivue::Interrompt(int AttenteMs)
{
    if (FProcessus.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(FProcessus.processId()), SIGINT);
    return AttendFin(AttenteMs);
}

int TTarivue::AttendFin(int AttenteMs)
{
    if (FProcessus.state() != QProcess::NotRunning && !FProcessus.waitForFinished(AttenteMs))
        return -1;
    ErreurStandard();
    return FProcessus.exitStatus() == QProcess::NormalExit ? FProcessus.exitCode() : -1;
}

namespace
{
QString NomModele(TModeleE2E Modele)
{
    return Modele == TModeleE2E::GEMPSY ? QStringLiteral("GEMPSY") : QStringLiteral("WINDOWSCE");
}
} // namespace

TBancEssai::TBancEssai(const TOptionsBanc &Options)
    : FOptions(Options), Installation(Options.FCodeDossier, Options.FAvecCheminServeur)
{
    FPortEcoute = FReserveEcoute.Port();
    if (FPortEcoute == 0)
        throw EErreur(QStringLiteral("Aucun port UDP libre à réserver pour le contrôleur"));
    if (FOptions.FBorne) {
        // On another loopback address than the controller's, on a port of the
        // system's choosing.
        Borne.Ouvre(QHostAddress(QStringLiteral("127.0.0.2")), 0);
        FPortEmission = Borne.PortLocal();
    } else {
        FPortEmission = FOptions.FMemePort ? FPortEcoute : FReserveEmission.Port();
    }
    if (FPortEmission == 0)
        throw EErreur(QStringLiteral("Aucun port UDP libre à réserver pour les bornes"));
    EcritParametres(FOptions.FCles);
    Installation.EcritPreferences();
    if (FOptions.FArticles)
        Installation.CreeBase(*FOptions.FArticles);
}

void TBancEssai::EcritParametres(const TClesE2E &Cles, std::optional<int> TypeDeBorne, int TypeRecherche,
                                 std::optional<quint16> PortEcoute) const
{
    const QString modele = NomModele(FOptions.FModele);
    TClesE2E cles{{QStringLiteral("PORT ECOUTE ") + modele, QString::number(PortEcoute.value_or(FPortEcoute))},
                  {QStringLiteral("PORT EMISSION ") + modele, QString::number(FPortEmission)}};
    cles.insert(cles.end(), Cles.begin(), Cles.end());
    Installation.EcritParametresBorne(TypeDeBorne.value_or(static_cast<int>(FOptions.FModele)), cles, TypeRecherche);
}

bool TBancEssai::Demarre(const QStringList &Arguments)
{
    const quint16 port = Arguments.isEmpty() ? Tarivue.Demarre() : Tarivue.Demarre(Arguments);
    if (port == 0)
        return false; // told by TTarivue::Demarre, with the standard error
    if (port != FPortEcoute) {
        ADD_FAILURE() << "le contrôleur écoute sur le port " << port << " au lieu de " << FPortEcoute << " ; sortie d'erreur :\n"
                      << Tarivue.ErreurStandard().toStdString();
        return false;
    }
    FReserveEcoute.Libere();
    return true;
}

std::vector<TTrameRecue> TBancEssai::Envoie(const QByteArray &Datagramme, int Nombre, int AttenteMs)
{
    Borne.RemetChrono();
    Borne.Envoie(Datagramme, AdresseControleur(), FPortEcoute);
    return Borne.Recoit(AttenteMs, Nombre);
}

QHostAddress AdresseControleur()
{
    return QHostAddress(QStringLiteral("127.0.0.1"));
}

std::vector<QByteArray> Octets(const std::vector<TTrameRecue> &Trames)
{
    std::vector<QByteArray> octets;
    for (const TTrameRecue &t : Trames)
        octets.push_back(t.Octets);
    return octets;
}

QString JourIso(int DecalageJours)
{
    return QDate::currentDate().addDays(DecalageJours).toString(QStringLiteral("yyyy-MM-dd"));
}

std::vector<QByteArray> Echange(TBorneSimulee &Borne, const QByteArray &Datagramme, quint16 PortControleur, int Nombre,
                                int AttenteMs)
{
    Borne.Envoie(Datagramme, QHostAddress(QStringLiteral("127.0.0.1")), PortControleur);
    std::vector<QByteArray> trames;
    for (const TTrameRecue &t : Borne.Recoit(AttenteMs, Nombre))
        trames.push_back(t.Octets);
    return trames;
}

QImage ImageSimulateur(const QString &Modele, const QString &Code, quint16 PortEcoute, quint16 PortEmission, QString &Sortie)
{
    QTemporaryDir dossier;
    const QString fichier = dossier.filePath(QStringLiteral("ecran.png"));
    QProcess simulateur;
    simulateur.setProcessChannelMode(QProcess::MergedChannels);
    simulateur.start(QStringLiteral(QUILLON_BIN_DIR "/tarivue-simulateur"),
                     {QStringLiteral("--modele"), Modele, QStringLiteral("--code"), Code, QStringLiteral("--vers"),
                      QStringLiteral("127.0.0.1:%1").arg(PortEcoute), QStringLiteral("--depuis"),
                      QStringLiteral("127.0.0.2:%1").arg(PortEmission), QStringLiteral("--attente"), QStringLiteral("2000"),
                      QStringLiteral("--image"), fichier});
    const bool fini = simulateur.waitForFinished(30000);
    Sortie = QString::fromUtf8(simulateur.readAll());
    if (!fini || simulateur.exitCode() != 0)
        return {};
    return QImage(fichier);
}

std::string Lisible(const QByteArray &Octets)
{
    std::string texte;
    for (char c : Octets) {
        const auto octet = static_cast<unsigned char>(c);
        if (octet >= 0x20 && octet < 0x7F) {
            texte += c;
        } else {
            static const char chiffres[] = "0123456789abcdef";
            texte += "<";
            texte += chiffres[octet >> 4];
            texte += chiffres[octet & 15];
            texte += ">";
        }
    }
    return texte;
}
