// The kiosk service alone: no socket, no driver, a clock the test moves.

#include "HorlogeFixe.h"
#include "HorlogeManuelle.h"
#include "ServiceBornes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace
{
// One frame as it left: to whom, what, and when (ms of the manual clock).
struct TEmise {
    QString Adresse;
    QString Trame;
    std::int64_t A;
    bool operator==(const TEmise &) const = default;
};

// The service with its clock, its history, its handler and what it sent.
struct TBanc : ITraitementBornes, IEmissionBornes {
    TBanc()
    {
        QObject::connect(&Historique, &THistorique::LigneAjoutee, [this](const QString &Ligne, TPriorite Priorite) {
            Lignes << Ligne.section(QLatin1Char('\t'), 1);
            Priorites.push_back(Priorite);
        });
    }

    // "LENT": "A", a line, 300 ms, "B", 100 ms (the kiosk draws B). "FIGE":
    // "A" and a day's pause (the kiosk's next datagrams wait). "INCONNU":
    // looked up, "?" and 3 s (an unknown code's screen). An empty
    // datagram: the invitation "INVITE". Any other: its text looked up and
    // answered "OK " + text.
    void Traite(const QString &, const QByteArray &Octets, TProgrammeReponse &Reponse) override
    {
        Recus << QString::fromLatin1(Octets);
        if (Octets == "LENT") {
            Reponse.AjouteTrame(QStringLiteral("A"));
            Reponse.AjouteLigne(QStringLiteral("entre A et B"));
            Reponse.AjoutePause(300);
            Reponse.AjouteTrame(QStringLiteral("B"));
            Reponse.AjoutePause(100);
        } else if (Octets == "FIGE") {
            Reponse.AjouteTrame(QStringLiteral("A"));
            Reponse.AjoutePause(24 * 3600 * 1000);
        } else if (Octets == "INCONNU") {
            Reponse.CodeRecherche = QStringLiteral("INCONNU");
            Reponse.AjouteTrame(QStringLiteral("?"));
            Reponse.AjoutePause(3000);
        } else if (Octets.isEmpty()) {
            Reponse.AjouteTrame(QStringLiteral("INVITE"));
        } else {
            Reponse.CodeRecherche = QString::fromLatin1(Octets);
            Reponse.AjouteTrame(QStringLiteral("OK ") + QString::fromLatin1(Octets));
        }
    }

    void Emet(const QString &Adresse, const QString &Trame) override { Emises.push_back({Adresse, Trame, Ms()}); }

    // Serving starts with this handler and emission.
    void Demarre(quint16 PortEcoute, int SilenceMinutes) { Service.Demarre(*this, *this, PortEcoute, SilenceMinutes); }

    std::int64_t Ms() const { return (Horloge.MaintenantNs() - Debut) / Minuterie::NsParMs; }

    // The lines written since the last call.
    QStringList NouvellesLignes()
    {
        QStringList lignes = Lignes.mid(Lues);
        Lues = Lignes.size();
        return lignes;
    }

    const TResumeBorne *Resume(const QString &Adresse)
    {
        Resumes = Service.Bornes();
        for (const TResumeBorne &b : Resumes)
            if (b.Adresse == Adresse)
                return &b;
        return nullptr;
    }

    THorlogeManuelle Horloge{QDateTime(QDate(2026, 3, 2), QTime(10, 0))};
    const std::int64_t Debut = Horloge.MaintenantNs();
    THistorique Historique;
    QStringList Lignes;
    std::vector<TPriorite> Priorites;
    qsizetype Lues = 0;
    QStringList Recus;
    std::vector<TEmise> Emises;
    std::vector<TResumeBorne> Resumes;
    TServiceBornes Service{Historique, Horloge};
    const QString K1 = QStringLiteral("192.168.1.31");
    const QString K2 = QStringLiteral("192.168.1.32");
};

class ServiceBornes : public ::testing::Test, public TBanc
{
};

// Each frame leaves no sooner than the pauses before it allow, the last
// pause holds the kiosk's next datagram back, and another kiosk is served
// meanwhile.
TEST_F(ServiceBornes, ReponseRythmeeSurLHorlogeEtAttenteDansLOrdre)
{
    Demarre(9000, 10);
    Service.ReceptionTrame("LENT", K1);
    Service.ReceptionTrame("12345", K1);
    Service.ReceptionTrame("777", K2);
    EXPECT_EQ(Emises, (std::vector<TEmise>{{K1, QStringLiteral("A"), 0}, {K2, QStringLiteral("OK 777"), 0}}));
    EXPECT_EQ(NouvellesLignes(), QStringList{QStringLiteral("entre A et B")});
    EXPECT_TRUE(Service.ReponseEnCours(K1));
    EXPECT_FALSE(Service.ReponseEnCours(K2));

    Horloge.Avance(299ms);
    EXPECT_EQ(Emises.size(), 2u);
    Horloge.Avance(1ms);
    ASSERT_EQ(Emises.size(), 3u);
    EXPECT_EQ(Emises[2], (TEmise{K1, QStringLiteral("B"), 300}));
    Horloge.Avance(99ms);
    EXPECT_EQ(Recus, (QStringList{QStringLiteral("LENT"), QStringLiteral("777")})) << "the kiosk still draws B";
    Horloge.Avance(1ms);
    ASSERT_EQ(Emises.size(), 4u);
    EXPECT_EQ(Emises[3], (TEmise{K1, QStringLiteral("OK 12345"), 400}));
    EXPECT_FALSE(Service.ReponseEnCours(K1));
    EXPECT_EQ(Horloge.MinuteriesArmees(), 1) << "only the watch of silent kiosks";
    EXPECT_EQ(Resume(K1)->Reponses, 2);
    EXPECT_EQ(Resume(K1)->DernierCode, QStringLiteral("12345"));
}

// A stop drops what is left of the answers and what waits; the history
// lines still to come are kept; nothing leaves afterwards.
TEST_F(ServiceBornes, ArretAbandonneLesReponsesEnCours)
{
    Demarre(9000, 10);
    Service.ReceptionTrame("LENT", K1);
    Service.ReceptionTrame("12345", K1);
    Service.Arrete();
    Horloge.Avance(1s);
    EXPECT_EQ(Emises.size(), 1u);
    EXPECT_FALSE(Service.ReponseEnCours(K1));
    EXPECT_EQ(Recus, QStringList{QStringLiteral("LENT")});
    EXPECT_EQ(Horloge.MinuteriesArmees(), 0);
}

// The idle schedule: the invitation on every second empty datagram, on the
// third after a scan.
TEST_F(ServiceBornes, InvitationSurLesDatagrammesVides)
{
    Demarre(9000, 10);
    std::vector<int> invitations;
    const QByteArray sequence[] = {"", "", "", "", "1", "", "", "", "", ""};
    int rang = 0;
    for (const QByteArray &d : sequence) {
        ++rang;
        const std::size_t avant = Emises.size();
        Service.ReceptionTrame(d, K1);
        if (Emises.size() != avant && Emises.back().Trame == QLatin1String("INVITE"))
            invitations.push_back(rang);
    }
    EXPECT_EQ(invitations, (std::vector<int>{2, 4, 8, 10}));
}

// A kiosk whose scan was answered and then silent longer than the delay is
// told once, with its last code, in a warning; once more when it is heard again,
// as a notice; a silence after that is told again.
TEST_F(ServiceBornes, BorneSilencieuseSignaleeUneFoisPuisSonRetour)
{
    Demarre(9000, 10);
    int modifications = 0;
    QObject::connect(&Service, &TServiceBornes::BornesModifiees, [&] { ++modifications; });
    Service.ReceptionTrame("3021", K1);
    Horloge.Avance(1min);
    Service.ReceptionTrame("", K1); // the silence counts from here
    NouvellesLignes();

    Horloge.Avance(10min - 1ms);
    EXPECT_TRUE(NouvellesLignes().isEmpty());
    EXPECT_FALSE(Resume(K1)->Silencieuse);
    modifications = 0;
    Horloge.Avance(1ms);
    const QString silence = QStringLiteral("La borne 192.168.1.31 ne donne plus signe de vie depuis 10 min (dernier code : 3021)");
    EXPECT_EQ(NouvellesLignes(), QStringList{silence});
    EXPECT_EQ(Priorites.back(), TPriorite::Avertissement);
    EXPECT_TRUE(Resume(K1)->Silencieuse);
    EXPECT_EQ(Service.NombreSilencieuses(), 1);
    EXPECT_EQ(modifications, 1) << "the window's table follows";

    Horloge.Avance(24h);
    EXPECT_TRUE(NouvellesLignes().isEmpty()) << "a kiosk that did not come back is not told again";
    EXPECT_EQ(Horloge.MinuteriesArmees(), 0);

    Service.ReceptionTrame("", K1);
    EXPECT_EQ(NouvellesLignes(), QStringList{QStringLiteral("La borne 192.168.1.31 donne de nouveau signe de vie")});
    EXPECT_EQ(Priorites.back(), TPriorite::Notice);
    EXPECT_FALSE(Resume(K1)->Silencieuse);
    EXPECT_EQ(Service.NombreSilencieuses(), 0);

    Horloge.Avance(10min);
    EXPECT_EQ(NouvellesLignes(), QStringList{silence});
}

// Who is told, and when: each kiosk on its own silence; a sender that never
// scanned (a stray sender, forged pings) never; no kiosk with a delay of 0;
// no kiosk after a stop until it scans again.
TEST_F(ServiceBornes, QuiEstSignaleSilencieuse)
{
    struct Cas {
        const char *Nom;
        int Minutes;
        std::function<void(TBanc &)> Scenario;
        QStringList Attendu;
    };
    const QString silence1 = QStringLiteral("La borne 192.168.1.31 ne donne plus signe de vie depuis %1 min (dernier code : 7)");
    const QString silence2 = QStringLiteral("La borne 192.168.1.32 ne donne plus signe de vie depuis %1 min (dernier code : 42)");
    const Cas cas[] = {
        {"chacune a son heure",
         3,
         [](TBanc &t) {
             t.Service.ReceptionTrame("7", t.K1);
             t.Horloge.Avance(2min);
             t.Service.ReceptionTrame("42", t.K2);
             t.Service.ReceptionTrame("", t.K2);
             t.Horloge.Avance(1min);
             t.Lignes << QStringLiteral("3 min");
             t.Horloge.Avance(2min);
         },
         {silence1.arg(3), QStringLiteral("3 min"), silence2.arg(3)}},
        {"jamais scanne",
         10,
         [](TBanc &t) {
             t.Service.ReceptionTrame("", t.K2);
             t.Service.ReceptionTrame("", t.K2);
             t.Service.ReceptionTrame("", t.K2);
             t.Horloge.Avance(48h);
         },
         {}},
        {"jamais avec 0",
         0,
         [](TBanc &t) {
             t.Service.ReceptionTrame("7", t.K1);
             t.Horloge.Avance(48h);
         },
         {}},
        {"arret",
         10,
         [](TBanc &t) {
             t.Service.ReceptionTrame("", t.K1);
             t.Service.ReceptionTrame("", t.K1);
             t.Service.Arrete();
             t.Horloge.Avance(1h);
             t.Demarre(9000, 10);
             t.Service.ReceptionTrame("", t.K1); // no scan since the start
             t.Service.ReceptionTrame("", t.K1);
             t.Horloge.Avance(1h);
         },
         {}},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.Nom);
        TBanc t;
        t.Demarre(9000, c.Minutes);
        c.Scenario(t);
        EXPECT_EQ(t.Lignes, c.Attendu);
        EXPECT_EQ(t.Service.NombreSilencieuses(), static_cast<int>(c.Attendu.size() > 0 ? 2 : 0));
    }
}

// Silences are told in one line a minute, with their count and the first
// kiosks fallen silent; forged pings from a thousand addresses tell nothing.
TEST_F(ServiceBornes, SilencesGroupeesUneLigneParMinute)
{
    Demarre(9000, 3);
    const auto adresse = [](int i) { return QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256); };
    for (int i = 0; i < 2048; ++i)
        Service.ReceptionTrame(QByteArray(), adresse(1000 + i % 1000));
    for (int i = 1; i <= 7; ++i)
        Service.ReceptionTrame("42", adresse(i));
    Horloge.Avance(20s);
    Service.ReceptionTrame("43", K1);
    Horloge.Avance(10s);
    Service.ReceptionTrame("44", K2);
    NouvellesLignes();

    Horloge.Avance(3min - 30s);
    EXPECT_EQ(NouvellesLignes(), QStringList{QStringLiteral("7 bornes ne donnent plus signe de vie depuis 3 min, dont 10.0.0.1, 10.0.0.2, "
                                                            "10.0.0.3, 10.0.0.4, 10.0.0.5")});
    EXPECT_EQ(Service.NombreSilencieuses(), 7);
    Horloge.Avance(30s);
    EXPECT_EQ(Service.NombreSilencieuses(), 9) << "silent at once, told within the minute";
    EXPECT_TRUE(NouvellesLignes().isEmpty());
    Horloge.Avance(30s - 1ms);
    EXPECT_TRUE(NouvellesLignes().isEmpty());
    Horloge.Avance(1ms);
    EXPECT_EQ(NouvellesLignes(), QStringList{QStringLiteral("2 bornes ne donnent plus signe de vie depuis 3 min : 192.168.1.31, 192.168.1.32")});

    // Kiosks heard again: one line a minute as well.
    Service.ReceptionTrame("45", K1);
    EXPECT_EQ(NouvellesLignes(), QStringList{QStringLiteral("La borne 192.168.1.31 donne de nouveau signe de vie")});
    Horloge.Avance(30s);
    Service.ReceptionTrame("46", K2);
    EXPECT_TRUE(NouvellesLignes().isEmpty());
    // K1 silent at 7:00, told at once (the last silence line is 3 min old);
    // K2 silent at 7:30, due at 8:00, heard at 7:45: neither line.
    Horloge.Avance(3min - 30s);
    EXPECT_EQ(NouvellesLignes(), QStringList{QStringLiteral("La borne 192.168.1.31 ne donne plus signe de vie depuis 3 min (dernier code : 45)")});
    Horloge.Avance(45s);
    EXPECT_EQ(Service.NombreSilencieuses(), 9);
    Service.ReceptionTrame("47", K2);
    EXPECT_EQ(Service.NombreSilencieuses(), 8);
    Horloge.Avance(1min);
    EXPECT_TRUE(NouvellesLignes().isEmpty());
    Horloge.Avance(24h);
    EXPECT_EQ(NouvellesLignes(), QStringList{QStringLiteral("La borne 192.168.1.32 ne donne plus signe de vie depuis 3 min (dernier code : 47)")});
}

// Datagrams dropped by the server's per-sender queues during a forged burst:
// the first told at once, the rest of the minute in one line at its end (the
// addresses and datagrams counted, the first five named), never one line per
// address; after a quiet minute, the next one at once again.
TEST_F(ServiceBornes, TramesEcarteesGroupeesUneLigneParMinute)
{
    Demarre(9000, 0);
    const auto adresse = [](int i) { return QStringLiteral("10.66.%1.%2").arg(i / 256).arg(i % 256); };
    Service.TramesEcartees(adresse(0), 3);
    EXPECT_EQ(NouvellesLignes(), QStringList{QStringLiteral("Trame ignorée : 10.66.0.0 envoie plus vite que le contrôleur ne sert chaque "
                                                            "adresse à son tour (ses trames les plus anciennes en attente sont ignorées)")});
    for (int i = 1; i <= 3000; ++i)
        Service.TramesEcartees(adresse(i), 2);
    Service.TramesEcartees(adresse(1), 1);
    Service.TramesEcartees(QString(), 10);
    Horloge.Avance(1min - 1ms);
    EXPECT_TRUE(NouvellesLignes().isEmpty());
    Horloge.Avance(1ms);
    EXPECT_EQ(NouvellesLignes(), QStringList{QStringLiteral("Trames ignorées en 1 min : 3001 adresse(s) envoient plus vite que le contrôleur ne "
                                                            "sert chaque adresse à son tour, 6011 trame(s) parmi les plus anciennes en attente "
                                                            "ignorées ; dont 10.66.0.1, 10.66.0.2, 10.66.0.3, 10.66.0.4, 10.66.0.5")});
    // Two more within the minute: told together at its end.
    Horloge.Avance(10s);
    Service.TramesEcartees(QStringLiteral("192.0.2.1"), 1);
    Service.TramesEcartees(QStringLiteral("192.0.2.2"), 1);
    Horloge.Avance(50s);
    EXPECT_EQ(NouvellesLignes(), QStringList{QStringLiteral("Trames ignorées en 1 min : 2 adresse(s) envoient plus vite que le contrôleur ne "
                                                            "sert chaque adresse à son tour, 2 trame(s) parmi les plus anciennes en attente "
                                                            "ignorées ; adresses : 192.0.2.1, 192.0.2.2")});
    Horloge.Avance(5min);
    EXPECT_TRUE(NouvellesLignes().isEmpty());
    Service.TramesEcartees(K1, 1);
    EXPECT_EQ(NouvellesLignes().size(), 1);
}

// A full table forgets the longest silent idle kiosk, a silent one as any
// other, and the count of silent kiosks follows.
TEST_F(ServiceBornes, BorneSilencieuseOublieeCommeLesAutres)
{
    Demarre(9000, 1);
    Service.ReceptionTrame("1", K1);
    Horloge.Avance(2min);
    ASSERT_EQ(Service.NombreSilencieuses(), 1);
    for (int i = 1; i < static_cast<int>(TServiceBornes::BornesMax); ++i)
        Service.ReceptionTrame("", QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256));
    EXPECT_NE(Resume(K1), nullptr);
    Service.ReceptionTrame("", QStringLiteral("10.9.9.9"));
    EXPECT_EQ(Resume(K1), nullptr);
    EXPECT_EQ(Service.NombreSilencieuses(), 0);
}
} // namespace

namespace
{
// What the service told its observer, times in ms of the manual clock.
struct TObservateur final : IObservateurBornes {
    void TrameRecue() override { ++Recues; }
    void TrameRejetee(TRaisonRejet Raison) override { Rejets.push_back(Raison); }
    void BorneEntendue(const QString &Adresse, std::int64_t) override { Entendues << Adresse; }
    void ReponseTerminee(const QString &Adresse, std::int64_t DureeNs) override { Reponses.push_back({Adresse, DureeNs / Minuterie::NsParMs}); }
    void BorneOubliee(const QString &Adresse) override { Oubliees << Adresse; }

    int Recues = 0;
    std::vector<TRaisonRejet> Rejets;
    QStringList Entendues;
    std::vector<std::pair<QString, std::int64_t>> Reponses;
    QStringList Oubliees;
};
// A kiosk that sends faster than it is served keeps its 64 latest
// datagrams; the history says so once.
TEST_F(ServiceBornes, AttenteBorneeParBorne)
{
    Demarre(9000, 10);
    Service.ReceptionTrame("LENT", K1);
    for (int i = 1; i <= 70; ++i)
        Service.ReceptionTrame(QByteArray("n") + QByteArray::number(i), K1);
    const int perdues = static_cast<int>(std::count_if(Lignes.begin(), Lignes.end(), [&](const QString &l) {
        return l.startsWith(QStringLiteral("La borne 192.168.1.31 envoie plus vite qu'elle n'est servie"));
    }));
    EXPECT_EQ(perdues, 1);
    Horloge.Avance(400ms);
    ASSERT_EQ(Recus.size(), 65);
    EXPECT_EQ(Recus[1], QStringLiteral("n7"));
    EXPECT_EQ(Recus.last(), QStringLiteral("n70"));
}

// A datagram from the controller's own listening socket (a local address,
// the listening port) is dropped with a history line: answering it would
// answer itself forever. The same port from another address, or another
// port from a local address, is a kiosk.
TEST_F(ServiceBornes, DatagrammeDuControleurLuiMemeIgnore)
{
    Demarre(9000, 10);
    Service.ReceptionTrame("12345", QStringLiteral("127.0.0.1"), 9000);
    Service.ReceptionTrame("12345", QStringLiteral("::1"), 9000);
    EXPECT_TRUE(Recus.isEmpty());
    EXPECT_EQ(Lignes, (QStringList{QStringLiteral("Trame ignorée : elle vient du contrôleur lui-même (127.0.0.1, port 9000)"), QStringLiteral("Trame ignorée : elle vient du contrôleur lui-même (::1, port 9000)")}));
    EXPECT_TRUE(Service.Bornes().empty());

    Service.ReceptionTrame("12345", QStringLiteral("127.0.0.2"), 9000);
    Service.ReceptionTrame("12345", QStringLiteral("127.0.0.1"), 9001);
    EXPECT_EQ(Recus.size(), 2);
}

// A warning repeated for the same sender is written at most once a minute
// of the steady clock: the first as it always was, the next after the minute
// with how many were not written. Each sender and each kind counts on its
// own. The wall clock only stamps the lines: set back an hour, it mutes
// nothing.
TEST_F(ServiceBornes, AvertissementsRepetesUneFoisParMinute)
{
    Demarre(9000, 10);
    const QString propre = QStringLiteral("Trame ignorée : elle vient du contrôleur lui-même (127.0.0.1, port 9000)");
    const QString propreV6 = QStringLiteral("Trame ignorée : elle vient du contrôleur lui-même (::1, port 9000)");
    const QString attente = QStringLiteral("La borne 127.0.0.2 envoie plus vite qu'elle n'est servie : ses trames les plus "
                                           "anciennes en attente sont ignorées (64 au plus)");
    const auto inonde = [&](int Fois) {
        for (int i = 0; i < Fois; ++i) {
            Service.ReceptionTrame("12345", QStringLiteral("127.0.0.1"), 9000);
            Service.ReceptionTrame(QByteArray("n") + QByteArray::number(i), QStringLiteral("127.0.0.2"));
        }
    };
    // The day's pause keeps 127.0.0.2's datagrams waiting.
    Service.ReceptionTrame("FIGE", QStringLiteral("127.0.0.2"));
    inonde(5000);
    Service.ReceptionTrame("12345", QStringLiteral("::1"), 9000);
    EXPECT_EQ(Lignes, (QStringList{propre, attente, propreV6}));

    Horloge.Avance(59s);
    inonde(10);
    EXPECT_EQ(Lignes.size(), 3);

    Horloge.Avance(1s);
    inonde(1);
    EXPECT_EQ(Lignes.mid(3), (QStringList{propre + QStringLiteral(" (5009 fois de plus depuis le dernier message)"), attente + QStringLiteral(" (4945 fois de plus depuis le dernier message)")}));
    Horloge.Avance(140s);
    inonde(1);
    EXPECT_EQ(Lignes.mid(5), (QStringList{propre, attente}));

    // The wall clock set back an hour a minute later: the next lines are
    // written.
    Horloge.Avance(1min);
    THorlogeFixe recul(QDateTime(QDate(2026, 3, 2), QTime(9, 3, 20)));
    inonde(1);
    EXPECT_EQ(Lignes.mid(7), (QStringList{propre, attente}));
    EXPECT_EQ(Recus, QStringList{QStringLiteral("FIGE")});
}

// When the table is full, an idle kiosk is forgotten for a new sender
// before one mid-answer, the longest silent first; when every kiosk is
// mid-answer, the new sender is still answered, the answer cut short being
// the oldest (one line a minute), and the other answers leave whole.
TEST_F(ServiceBornes, TablePleineOublieDAbordLesBornesInactives)
{
    Demarre(9000, 10);
    const QString premiere = K1; // the longest silent
    const QString inactive = QStringLiteral("127.1.0.5");
    const auto adresse = [](int i) { return QStringLiteral("127.1.%1.%2").arg(i / 256).arg(i % 256); };
    // One every 0.1 ms, all mid-answer until 300 ms.
    Service.ReceptionTrame("LENT", premiere);
    for (int i = 1; i < static_cast<int>(TServiceBornes::BornesMax); ++i) {
        Horloge.Avance(100us);
        Service.ReceptionTrame(adresse(i) == inactive ? QByteArray() : QByteArray("LENT"), adresse(i));
    }
    ASSERT_EQ(Service.Bornes().size(), TServiceBornes::BornesMax);
    const auto suivie = [&](const QString &Adresse) { return Resume(Adresse) != nullptr; };

    Service.ReceptionTrame("12345", QStringLiteral("127.2.0.1"));
    EXPECT_TRUE(suivie(QStringLiteral("127.2.0.1")));
    EXPECT_FALSE(suivie(inactive));
    EXPECT_TRUE(suivie(premiere));
    // 127.2.0.1 was answered at once and is idle again: it goes next, and
    // then every kiosk kept is mid-answer.
    Service.ReceptionTrame("LENT", QStringLiteral("127.2.0.2"));
    EXPECT_FALSE(suivie(QStringLiteral("127.2.0.1")));
    ASSERT_TRUE(suivie(premiere));

    const qsizetype lignes = Lignes.size();
    Service.ReceptionTrame("12345", QStringLiteral("127.2.0.3"));
    EXPECT_EQ(Emises.back(), (TEmise{QStringLiteral("127.2.0.3"), QStringLiteral("OK 12345"), Ms()}));
    EXPECT_FALSE(suivie(premiere));
    EXPECT_FALSE(Service.ReponseEnCours(premiere));
    EXPECT_TRUE(suivie(adresse(1)));
    // The cut is told at most once a minute.
    EXPECT_EQ(Lignes.mid(lignes), QStringList{QStringLiteral("Table des bornes pleine (1024 bornes suivies) : la réponse en cours à 192.168.1.31 est interrompue pour "
                                                             "servir le nouvel émetteur 127.2.0.3")});
    for (int i = 4; i < 200; ++i)
        Service.ReceptionTrame("12345", QStringLiteral("127.2.0.%1").arg(i));
    EXPECT_EQ(Recus.size(), static_cast<qsizetype>(TServiceBornes::BornesMax) - 1 + 199);
    EXPECT_EQ(std::count_if(Lignes.begin(), Lignes.end(), [](const QString &l) { return l.startsWith(QStringLiteral("Table des bornes pleine")); }), 1);

    // The kiosks kept get their whole answer; the one cut short gets nothing more.
    Horloge.Avance(450ms);
    EXPECT_EQ(std::count(Emises.begin(), Emises.end(), TEmise{adresse(500), QStringLiteral("B"), 350}), 1);
    EXPECT_EQ(std::count_if(Emises.begin(), Emises.end(), [&](const TEmise &e) { return e.Adresse == premiere; }), 1);
    EXPECT_FALSE(Service.ReponseEnCours(adresse(500)));
    Service.Arrete();
}

// Spoofed senders cannot grow memory: beyond 1,024 idle kiosks the longest
// silent one is forgotten.
TEST_F(ServiceBornes, NombreDeBornesBorne)
{
    Demarre(9000, 10);
    for (int i = 0; i <= static_cast<int>(TServiceBornes::BornesMax); ++i)
        Service.ReceptionTrame(QByteArray(), QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256));
    ASSERT_EQ(Service.Bornes().size(), TServiceBornes::BornesMax);
    EXPECT_EQ(Resume(QStringLiteral("10.0.0.0")), nullptr);
    EXPECT_NE(Resume(QStringLiteral("10.0.4.0")), nullptr);
}
// A burst of unknown codes from forged addresses fills the table with
// senders heard once, each mid-answer: a kiosk new to the controller is
// still answered at once, the answer cut short being that of the sender
// whose answer began longest ago; a kiosk that scanned repeatedly keeps its
// place and its whole answer, and a sender forgotten leaves no series nor
// silence warning behind.
TEST_F(ServiceBornes, TablePleineDEmetteursDePassage)
{
    TObservateur obs;
    Service.Observe(&obs);
    Demarre(9000, 1);
    const auto forgee = [](int i) { return QStringLiteral("127.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256); };
    Service.ReceptionTrame("3021", K1);
    Service.ReceptionTrame("INCONNU", K1);
    for (int i = 1; i < static_cast<int>(TServiceBornes::BornesMax); ++i) {
        Horloge.Avance(1ms);
        Service.ReceptionTrame("INCONNU", forgee(i));
    }
    const std::vector<TResumeBorne> pleine = Service.Bornes();
    ASSERT_EQ(pleine.size(), TServiceBornes::BornesMax);
    ASSERT_TRUE(std::all_of(pleine.begin(), pleine.end(), [&](const TResumeBorne &b) { return Service.ReponseEnCours(b.Adresse); }));

    Service.ReceptionTrame("777", K2);
    EXPECT_EQ(Emises.back(), (TEmise{K2, QStringLiteral("OK 777"), Ms()}));
    EXPECT_EQ(obs.Oubliees, QStringList{forgee(1)});
    EXPECT_FALSE(Service.ReponseEnCours(forgee(1)));
    EXPECT_TRUE(Service.ReponseEnCours(K1));

    // A second wave of 2,000 forged senders: K2, idle, goes, then the oldest
    // senders heard once, never K1.
    for (int i = 0; i < 2000; ++i)
        Service.ReceptionTrame("INCONNU", forgee(70000 + i));
    EXPECT_EQ(obs.Oubliees.size(), 2001);
    EXPECT_EQ(obs.Oubliees.count(K2), 1);
    EXPECT_EQ(obs.Oubliees.count(K1), 0);
    EXPECT_TRUE(Service.ReponseEnCours(K1));
    EXPECT_TRUE(obs.Rejets.empty());
    // K1's answer leaves whole (its one frame, then its 3 s); no forged
    // sender's answer forgotten ends, and every sender followed but the
    // 1,024 kept is forgotten to the observer (its series go).
    Horloge.Avance(3s);
    EXPECT_FALSE(Service.ReponseEnCours(K1));
    const auto reponses = [&](const QString &Adresse) {
        return std::count_if(obs.Reponses.begin(), obs.Reponses.end(), [&](const auto &r) { return r.first == Adresse; });
    };
    EXPECT_EQ(reponses(K1), 2);
    EXPECT_EQ(reponses(K2), 1);
    for (const QString &oubliee : obs.Oubliees)
        if (oubliee != K2) {
            EXPECT_EQ(reponses(oubliee), 0) << oubliee.toStdString();
        }
    QStringList entendues = obs.Entendues;
    entendues.removeDuplicates();
    EXPECT_EQ(entendues.size() - obs.Oubliees.size(), static_cast<qsizetype>(TServiceBornes::BornesMax));
    // Only the kiosks kept can be told silent.
    Horloge.Avance(2min);
    EXPECT_EQ(Service.NombreSilencieuses(), static_cast<int>(TServiceBornes::BornesMax));
    Service.Arrete();
}

// Which entry a full table forgets, whatever their order of silence: a
// sender heard once before a kiosk heard again, an idle one before one
// mid-answer, then the longest silent.
TEST_F(ServiceBornes, TablePleineOublieLaMoinsUtile)
{
    TObservateur obs;
    Service.Observe(&obs);
    Demarre(9000, 10);
    struct TCas {
        QString Adresse;
        std::vector<QByteArray> Trames;
    };
    // Sent in this order, so the last is the least silent.
    const std::vector<TCas> cas{
        {QStringLiteral("10.1.0.4"), {"1", "FIGE"}}, // heard again, mid-answer
        {QStringLiteral("10.1.0.3"), {"1", "2"}},    // heard again, idle
        {QStringLiteral("10.1.0.2"), {"FIGE"}},      // heard once, mid-answer
        {QStringLiteral("10.1.0.1"), {"1"}},         // heard once, idle
    };
    for (const TCas &c : cas) {
        for (const QByteArray &trame : c.Trames)
            Service.ReceptionTrame(trame, c.Adresse);
        Horloge.Avance(1ms);
    }
    // The rest of the table: kiosks heard again, mid-answer, silent less long.
    const auto adresse = [](int i) { return QStringLiteral("10.2.%1.%2").arg(i / 256).arg(i % 256); };
    for (int i = 0; Service.Bornes().size() < TServiceBornes::BornesMax; ++i) {
        Service.ReceptionTrame("1", adresse(i));
        Service.ReceptionTrame("FIGE", adresse(i));
    }
    // Each new sender, heard again at once, mid-answer.
    for (int i = 0; i < 5; ++i) {
        Horloge.Avance(1ms);
        Service.ReceptionTrame("FIGE", QStringLiteral("10.3.0.%1").arg(i));
        Service.ReceptionTrame("1", QStringLiteral("10.3.0.%1").arg(i));
    }
    EXPECT_EQ(obs.Oubliees,
              (QStringList{QStringLiteral("10.1.0.1"), QStringLiteral("10.1.0.2"), QStringLiteral("10.1.0.3"), QStringLiteral("10.1.0.4"), adresse(0)}));
    EXPECT_EQ(Service.Bornes().size(), TServiceBornes::BornesMax);
    Service.Arrete();
}
} // namespace

// The observer hears of every datagram and drop; an answer's time runs from
// its datagram's arrival, so one that waited behind a paced answer counts
// its wait, and an answer without a frame counts nothing.
TEST_F(ServiceBornes, ObservateurDesTramesEtDesReponses)
{
    TObservateur obs;
    Service.Observe(&obs);
    Demarre(9000, 10);
    Service.ReceptionTrame("LENT", K1);
    Horloge.Avance(50ms);
    Service.ReceptionTrame("12345", K1);
    Service.ReceptionTrame("777", K2);
    Service.ReceptionTrame(QByteArray(), K2); // the first empty one: no answer
    Service.ReceptionTrame("BOUCLE", QStringLiteral("127.0.0.1"), 9000);
    Horloge.Avance(1s);
    EXPECT_EQ(obs.Recues, 5);
    EXPECT_EQ(obs.Rejets, std::vector<TRaisonRejet>{TRaisonRejet::DuControleur});
    EXPECT_EQ(obs.Entendues, (QStringList{K1, K1, K2, K2}));
    // LENT's last frame at 300 ms; 12345, come at 50 ms, answered at 400 ms.
    EXPECT_EQ(obs.Reponses, (std::vector<std::pair<QString, std::int64_t>>{{K2, 0}, {K1, 300}, {K1, 350}}));

    // A queue over its bound drops its oldest; a full table forgets a sender
    // heard once, never dropping the new sender's datagram.
    TObservateur suite;
    Service.Observe(&suite);
    Service.ReceptionTrame("LENT", K1);
    for (std::size_t i = 0; i <= TServiceBornes::AttenteMax; ++i)
        Service.ReceptionTrame("1", K1);
    EXPECT_EQ(suite.Rejets, std::vector<TRaisonRejet>{TRaisonRejet::AttentePleine});
    const auto adresse = [](std::size_t i) { return QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256); };
    // K1 and K2, heard more than once, then 1,023 new kiosks mid-answer: the
    // last one takes the place of the first, heard once.
    for (std::size_t i = 1; i < TServiceBornes::BornesMax; ++i)
        Service.ReceptionTrame("LENT", adresse(i));
    EXPECT_EQ(suite.Oubliees, QStringList{adresse(1)});
    Service.ReceptionTrame("LENT", adresse(0));
    EXPECT_EQ(suite.Oubliees.size(), 2);
    EXPECT_FALSE(suite.Oubliees.contains(K1) || suite.Oubliees.contains(K2));
    EXPECT_EQ(suite.Rejets, std::vector<TRaisonRejet>{TRaisonRejet::AttentePleine});
    Service.Arrete();
}
