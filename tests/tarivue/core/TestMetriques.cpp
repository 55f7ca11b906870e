#include "SondeControleur.h"
#include "ControleurBorne.h"
#include "Erreur.h"
#include "HorlogeFixe.h"
#include "HorlogeManuelle.h"
#include "Metriques.h"
#include "ModelesEssai.h"
#include "OutilsTarivue.h"
#include "Ports.h"
#include "UDataModule.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// One page in the Prometheus text format, read as a scraper reads it: each
// sample by its series, written as name{label="value",...} with the labels
// sorted, and each family's declared type.
struct TPage {
    std::map<std::string, double> Valeurs;
    std::map<std::string, std::string> Types;
    std::string Erreur; // the first line that could not be read

    bool Contient(const std::string &Serie) const { return Valeurs.count(Serie) != 0; }
    double Valeur(const std::string &Serie) const
    {
        const auto trouve = Valeurs.find(Serie);
        return trouve == Valeurs.end() ? std::nan("") : trouve->second;
    }
    // The cumulative count of a histogram's bucket, its bound read as a
    // number (the text may write 1, 1.0 or 1e+00).
    double Seau(const std::string &Nom, double Limite) const
    {
        const std::string debut = Nom + "_bucket{le=\"";
        for (const auto &[serie, valeur] : Valeurs)
            if (serie.rfind(debut, 0) == 0 && std::stod(serie.substr(debut.size())) == Limite)
                return valeur;
        return std::nan("");
    }
    // The series of one metric name.
    std::size_t NombreDe(const std::string &Nom) const
    {
        std::size_t n = 0;
        for (const auto &[serie, valeur] : Valeurs)
            n += serie == Nom || serie.rfind(Nom + "{", 0) == 0;
        return n;
    }
};

TPage LitPage(const std::string &Texte)
{
    TPage page;
    std::size_t debut = 0;
    while (debut < Texte.size() && page.Erreur.empty()) {
        std::size_t fin = Texte.find('\n', debut);
        if (fin == std::string::npos)
            fin = Texte.size();
        const std::string ligne = Texte.substr(debut, fin - debut);
        debut = fin + 1;
        if (ligne.empty())
            continue;
        if (ligne.rfind("# TYPE ", 0) == 0) {
            const std::size_t espace = ligne.find(' ', 7);
            page.Types[ligne.substr(7, espace - 7)] = ligne.substr(espace + 1);
            continue;
        }
        if (ligne[0] == '#')
            continue;
        std::size_t i = ligne.find_first_of("{ ");
        if (i == std::string::npos) {
            page.Erreur = ligne;
            break;
        }
        const std::string nom = ligne.substr(0, i);
        std::map<std::string, std::string> etiquettes;
        if (ligne[i] == '{') {
            ++i;
            while (i < ligne.size() && ligne[i] != '}') {
                const std::size_t egal = ligne.find("=\"", i);
                if (egal == std::string::npos) {
                    page.Erreur = ligne;
                    break;
                }
                const std::string cle = ligne.substr(i, egal - i);
                std::string valeur;
                for (i = egal + 2; i < ligne.size() && ligne[i] != '"'; ++i) {
                    if (ligne[i] == '\\' && i + 1 < ligne.size())
                        ++i;
                    valeur += ligne[i];
                }
                etiquettes[cle] = valeur;
                i += 1;
                if (i < ligne.size() && ligne[i] == ',')
                    ++i;
            }
            ++i;
        }
        std::string serie = nom;
        if (!etiquettes.empty()) {
            serie += '{';
            for (const auto &[cle, valeur] : etiquettes)
                serie += (serie.back() == '{' ? "" : ",") + cle + "=\"" + valeur + '"';
            serie += '}';
        }
        const std::string valeur = ligne.substr(ligne.find_first_not_of(' ', i));
        std::size_t lu = 0;
        try {
            page.Valeurs[serie] = std::stod(valeur.substr(0, valeur.find(' ')), &lu);
        } catch (const std::exception &) {
            page.Erreur = ligne;
        }
    }
    return page;
}

struct TReponseHttp {
    int Statut = 0;
    QByteArray Type;
    QByteArray Corps;
};

TReponseHttp Recupere(const QString &Url)
{
    QNetworkAccessManager acces;
    std::unique_ptr<QNetworkReply> reponse(acces.get(QNetworkRequest(QUrl(Url))));
    Attend([&] { return reponse->isFinished(); });
    return {reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reponse->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
            reponse->readAll()};
}

// Answers "OK" to a code of the base, "INCONNU" to any other.
class TBorneEssai final : public TBorne
{
public:
    explicit TBorneEssai(quint16 Emission)
        : FEmission(Emission) {}
    bool InitialisationOK(const QString &, QStringList &) override
    {
        PortEcoute = 0;
        PortEmission = FEmission;
        return true;
    }
    QString CodeProduit(const QString &TrameRecu, const IContexteRecherche &) const override { return TrameRecu; }

protected:
    void AfficheArticle(const TFicheArticle &, TProgrammeReponse &Reponse) override { Reponse.AjouteTrame(QStringLiteral("OK")); }
    void AfficheArticleInconnu(const QString &, TProgrammeReponse &Reponse) override { Reponse.AjouteTrame(QStringLiteral("INCONNU")); }

private:
    quint16 FEmission;
};

// A controller on a dossier with two articles, its kiosk a UDP socket on
// port 0 of loopback, its figures on a reserved TCP port.
class Metriques : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDossier.isValid());
        const QString dossier = FDossier.filePath(QStringLiteral("$001"));
        ASSERT_TRUE(QDir().mkpath(dossier));
        {
            TBaseEcriture base(dossier + QStringLiteral("/QUILLON_FICHIERS.db"));
            base.Execute("INSERT INTO ARTICLE VALUES ('12345', 'I2', 'VIS', 0.5, NULL, NULL, NULL);");
        }
        ASSERT_TRUE(Borne.bind(QHostAddress::LocalHost, 0));
        Port = PortTcpReserve();
        ASSERT_NE(Port, nullptr);
        Controleur = std::make_unique<TControleurBorne>(Dm, ModelesAvec([this](std::uint8_t) { return std::make_unique<TBorneEssai>(Borne.localPort()); }));
    }

    void EcritParametres(const QByteArray &Lignes)
    {
        QFile ini(FDossier.filePath(QStringLiteral("Quillon_Borne.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[BORNE PRIX]\r\nTYPE DE BORNE=1\r\n" + Lignes);
    }

    // Initialised with these switches after "-D001", then started.
    void Demarre(QStringList Options)
    {
        Options.prepend(QStringLiteral("-D001"));
        ASSERT_TRUE(Controleur->InitialisationOK(Options, FDossier.path()));
        Controleur->BasculeControleur();
        ASSERT_TRUE(Controleur->EstActif()) << Boites.Avertissements.join(QLatin1Char('\n')).toStdString();
    }

    QString Adresse() const { return QStringLiteral("127.0.0.1:%1").arg(Port->Port()); }

    QTemporaryDir FDossier;
    TDM Dm;
    TBoitesFactices Boites;
    QUdpSocket Borne;
    std::unique_ptr<TPortReserve> Port;
    // The clock of a test that moves time itself: it outlives the controller.
    std::optional<THorlogeManuelle> Temps;
    std::unique_ptr<TControleurBorne> Controleur;
};

// After two scans of a known code, one of an unknown code, a datagram from
// the controller's own socket and one too long, the page served at /metrics
// counts each of them, the kiosk's series and the answer times.
TEST_F(Metriques, PageApresDesScansEtDesTramesRejetees)
{
    const QDateTime instant(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    THorlogeFixe horloge(instant);
    Demarre({QStringLiteral("--metriques"), Adresse()});
    const quint16 ecoute = Controleur->PortEcouteActif();
    for (const QByteArray &code : {QByteArray("12345"), QByteArray("999"), QByteArray("12345")}) {
        ASSERT_EQ(Borne.writeDatagram(code, QHostAddress::LocalHost, ecoute), code.size());
        ASSERT_TRUE(Attend([&] { return Borne.hasPendingDatagrams(); }));
        Borne.receiveDatagram();
    }
    TSondeControleur::ReceptionTrame(*Controleur, "12345", QStringLiteral("127.0.0.1"), ecoute);
    const QByteArray tropLong(static_cast<int>(TServeurUDP::TailleMax) + 1, 'x');
    ASSERT_EQ(Borne.writeDatagram(tropLong, QHostAddress::LocalHost, ecoute), tropLong.size());
    TPage page;
    ASSERT_TRUE(Attend([&] {
        const TReponseHttp reponse = Recupere(QStringLiteral("http://%1/metrics").arg(Adresse()));
        page = LitPage(reponse.Corps.toStdString());
        return reponse.Statut == 200 && page.Valeur("tarivue_trames_recues_total") == 5;
    })) << "trames reçues : "
        << page.Valeur("tarivue_trames_recues_total");
    ASSERT_EQ(page.Erreur, "");

    const std::map<std::string, double> attendu{
        {"tarivue_trames_recues_total", 5},
        {"tarivue_trames_rejetees_total{raison=\"controleur\"}", 1},
        {"tarivue_trames_rejetees_total{raison=\"trop_long\"}", 1},
        {"tarivue_trames_rejetees_total{raison=\"attente_pleine\"}", 0},
        {"tarivue_reponses_total", 3},
        {"tarivue_codes_inconnus_total", 1},
        {"tarivue_erreurs_base_total", 0},
        {"tarivue_controleur_actif", 1},
        {"tarivue_bornes_connues", 1},
        {"tarivue_bornes_silencieuses", 0},
        {"tarivue_borne_reponses_total{borne=\"127.0.0.1\"}", 3},
        {"tarivue_borne_dernier_signe_secondes{borne=\"127.0.0.1\"}", static_cast<double>(instant.toSecsSinceEpoch())},
        {"tarivue_duree_reponse_secondes_count", 3},
    };
    for (const auto &[serie, valeur] : attendu)
        EXPECT_EQ(page.Valeur(serie), valeur) << serie;
    EXPECT_EQ(page.Types["tarivue_trames_rejetees_total"], "counter");
    EXPECT_EQ(page.Types["tarivue_bornes_silencieuses"], "gauge");
    EXPECT_EQ(page.Types["tarivue_duree_reponse_secondes"], "histogram");
    // Three answers of a driver that sleeps nowhere: under a second each.
    EXPECT_EQ(page.Seau("tarivue_duree_reponse_secondes", 1), 3);
    EXPECT_EQ(page.Seau("tarivue_duree_reponse_secondes", INFINITY), 3);
    EXPECT_GT(page.Valeur("tarivue_duree_reponse_secondes_sum"), 0);
}

// The silent kiosks counted are those the controller tells: a scan answered,
// then silent for the delay of the settings, until heard again; a sender of
// pings only is never one.
TEST_F(Metriques, BornesSilencieusesSelonLeDelaiDesParametres)
{
    using namespace std::chrono_literals;
    THorlogeManuelle &temps = Temps.emplace(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
    Controleur = std::make_unique<TControleurBorne>(
        Dm, ModelesAvec([this](std::uint8_t) { return std::make_unique<TBorneEssai>(Borne.localPort()); }), temps);
    EcritParametres("SILENCE BORNE MINUTES=3\r\n");
    Demarre({});
    const auto silencieuses = [&] {
        TSondeControleur::Metriques(*Controleur).RafraichitBornesSilencieuses();
        return LitPage(TSondeControleur::Metriques(*Controleur).Page()).Valeur("tarivue_bornes_silencieuses");
    };
    const QString scanne = QStringLiteral("127.0.0.2");
    const QString pings = QStringLiteral("127.0.0.3");
    TSondeControleur::ReceptionTrame(*Controleur, "12345", scanne);
    TSondeControleur::ReceptionTrame(*Controleur, QByteArray(), pings);
    TSondeControleur::ReceptionTrame(*Controleur, QByteArray(), pings);

    temps.Avance(3min - 1ms);
    EXPECT_EQ(silencieuses(), 0);
    temps.Avance(1ms);
    EXPECT_EQ(silencieuses(), 1);
    temps.Avance(1h);
    EXPECT_EQ(silencieuses(), 1);
    TSondeControleur::ReceptionTrame(*Controleur, QByteArray(), scanne);
    EXPECT_EQ(silencieuses(), 0);
}

// Only a kiosk that scanned has series, and they go with it: 1,025 kiosks
// scanning once beside a kiosk heard three times (its pings, no series)
// fill the 1,024 places the controller keeps; that kiosk, heard again,
// keeps its place, and the two first that scanned once are forgotten.
TEST_F(Metriques, SeriesDesBornesOubliees)
{
    Demarre({});
    for (int i = 0; i < 3; ++i)
        TSondeControleur::ReceptionTrame(*Controleur, QByteArray(), QStringLiteral("127.1.0.1"));
    TSondeControleur::ReceptionTrame(*Controleur, "12345", QStringLiteral("127.0.0.1"), Controleur->PortEcouteActif());
    TPage page = LitPage(TSondeControleur::Metriques(*Controleur).Page());
    EXPECT_EQ(page.NombreDe("tarivue_borne_dernier_signe_secondes"), 0u) << "pings and the controller's own datagrams";
    EXPECT_EQ(page.NombreDe("tarivue_borne_reponses_total"), 0u);
    EXPECT_EQ(page.Valeur("tarivue_bornes_connues"), 0);

    const auto adresse = [](int i) { return QStringLiteral("127.0.%1.%2").arg(i / 256).arg(i % 256); };
    for (int i = 0; i <= static_cast<int>(TServiceBornes::BornesMax); ++i)
        TSondeControleur::ReceptionTrame(*Controleur, "12345", adresse(i));
    page = LitPage(TSondeControleur::Metriques(*Controleur).Page());
    ASSERT_EQ(page.Erreur, "");
    EXPECT_EQ(page.NombreDe("tarivue_borne_dernier_signe_secondes"), TServiceBornes::BornesMax - 1);
    EXPECT_EQ(page.NombreDe("tarivue_borne_reponses_total"), TServiceBornes::BornesMax - 1);
    EXPECT_EQ(page.Valeur("tarivue_bornes_connues"), TServiceBornes::BornesMax - 1);
    EXPECT_FALSE(page.Contient("tarivue_borne_dernier_signe_secondes{borne=\"127.0.0.0\"}"));
    EXPECT_FALSE(page.Contient("tarivue_borne_dernier_signe_secondes{borne=\"127.0.0.1\"}"));
    EXPECT_TRUE(page.Contient("tarivue_borne_dernier_signe_secondes{borne=\"127.0.4.0\"}"));
}

// A hundred clients that connect and send nothing, or half a request, do not
// keep the monitoring server out: its scrape is answered at once (the wait's
// limit, 5 s, is the failure; the server gave 2 threads to 10 s time-outs).
TEST_F(Metriques, ScrapeServiAvecCentConnexionsInactives)
{
    Demarre({QStringLiteral("--metriques"), Adresse()});
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 100; ++i) {
        auto &client = clients.emplace_back(std::make_unique<QTcpSocket>());
        client->connectToHost(QHostAddress::LocalHost, Port->Port());
        ASSERT_TRUE(client->waitForConnected(5000)) << i;
        if (i % 2 == 1)
            client->write("GET /metrics HTTP/1.1\r\nHost: ");
    }
    ASSERT_TRUE(Attend([&] { return std::all_of(clients.begin(), clients.end(), [](const auto &c) { return c->bytesToWrite() == 0; }); }));
    for (int scrape = 0; scrape < 3; ++scrape) {
        const TReponseHttp reponse = Recupere(QStringLiteral("http://%1/metrics").arg(Adresse()));
        ASSERT_EQ(reponse.Statut, 200) << "scrape " << scrape;
        EXPECT_EQ(LitPage(reponse.Corps.toStdString()).Valeur("tarivue_controleur_actif"), 1);
    }
}

TEST(PointEcoute, AdresseIPv4EtPort)
{
    struct Cas {
        QString Texte;
        std::optional<TPointEcoute> Attendu;
    };
    const Cas cas[] = {
        {QStringLiteral("127.0.0.1:9120"), TPointEcoute{QStringLiteral("127.0.0.1"), 9120}},
        {QStringLiteral(" 0.0.0.0:65535 "), TPointEcoute{QStringLiteral("0.0.0.0"), 65535}},
        {QStringLiteral("192.168.1.10:1"), TPointEcoute{QStringLiteral("192.168.1.10"), 1}},
        {QStringLiteral("127.0.0.1"), std::nullopt},
        {QStringLiteral("127.0.0.1:"), std::nullopt},
        {QStringLiteral(":9120"), std::nullopt},
        {QStringLiteral("9120"), std::nullopt},
        {QStringLiteral("127.0.0.1:0"), std::nullopt},
        {QStringLiteral("127.0.0.1:65536"), std::nullopt},
        {QStringLiteral("127.0.0.1:91x"), std::nullopt},
        {QStringLiteral("localhost:9120"), std::nullopt},
        {QStringLiteral("[::1]:9120"), std::nullopt},
        {QStringLiteral("1:9120"), std::nullopt},
        {QStringLiteral("256.0.0.1:9120"), std::nullopt},
    };
    for (const Cas &c : cas) {
        try {
            const TPointEcoute point = AnalysePointEcoute(c.Texte, QStringLiteral("L'option --metriques"));
            EXPECT_EQ(std::optional(point), c.Attendu) << c.Texte.toStdString();
        } catch (const EErreur &e) {
            EXPECT_FALSE(c.Attendu) << c.Texte.toStdString();
            EXPECT_TRUE(e.Message.startsWith(QStringLiteral("L'option --metriques vaut \"%1\" : l'adresse des métriques s'écrit ADRESSE:PORT").arg(c.Texte)))
                << e.Message.toStdString();
        }
    }
}

// The switch wins over the key; a value that cannot be read refuses the
// start like the other settings, naming where it was read.
TEST_F(Metriques, OptionPuisCleDuFichier)
{
    auto cle = PortTcpReserve();
    ASSERT_NE(cle, nullptr);
    EcritParametres("METRIQUES=127.0.0.1:" + QByteArray::number(cle->Port()) + "\r\n");
    Demarre({QStringLiteral("--metriques=%1").arg(Adresse())});
    EXPECT_EQ(TSondeControleur::Metriques(*Controleur).PointEcoute(), (TPointEcoute{QStringLiteral("127.0.0.1"), Port->Port()}));
    EXPECT_EQ(Recupere(QStringLiteral("http://%1/metrics").arg(Adresse())).Statut, 200);

    // Without the switch, the key; after a reload, the key read again.
    Controleur = std::make_unique<TControleurBorne>(Dm, ModelesAvec([this](std::uint8_t) { return std::make_unique<TBorneEssai>(Borne.localPort()); }));
    Demarre({});
    EXPECT_EQ(TSondeControleur::Metriques(*Controleur).PointEcoute(), (TPointEcoute{QStringLiteral("127.0.0.1"), cle->Port()}));
    EcritParametres("METRIQUES=\r\n");
    EXPECT_TRUE(Controleur->RechargeParametres());
    EXPECT_EQ(TSondeControleur::Metriques(*Controleur).PointEcoute(), std::nullopt);
    EXPECT_EQ(LitPage(TSondeControleur::Metriques(*Controleur).Page()).Valeur("tarivue_rechargements_total{resultat=\"reussi\"}"), 1);

    struct Cas {
        QStringList Options;
        QByteArray Cle;
        QString Message;
    };
    const QString fichier = QDir::toNativeSeparators(FDossier.filePath(QStringLiteral("Quillon_Borne.ini")));
    const Cas cas[] = {
        {{QStringLiteral("--metriques")}, "", QStringLiteral("L'option --metriques vaut \"\" : ")},
        {{QStringLiteral("--metriques"), QStringLiteral("-T")}, "", QStringLiteral("L'option --metriques vaut \"\" : ")},
        {{QStringLiteral("--metriques=9120")}, "127.0.0.1:9120", QStringLiteral("L'option --metriques vaut \"9120\" : ")},
        {{}, "127.0.0.1:http", QStringLiteral("Le paramètre \"METRIQUES\" dans \"%1\" vaut \"127.0.0.1:http\" : ").arg(fichier)},
    };
    for (const Cas &c : cas) {
        EcritParametres("METRIQUES=" + c.Cle + "\r\n");
        Controleur = std::make_unique<TControleurBorne>(Dm, ModelesAvec([this](std::uint8_t) { return std::make_unique<TBorneEssai>(Borne.localPort()); }));
        ASSERT_TRUE(Controleur->InitialisationOK(QStringList{QStringLiteral("-D001")} + c.Options, FDossier.path()));
        Boites.Avertissements.clear();
        Controleur->BasculeControleur();
        EXPECT_FALSE(Controleur->EstActif());
        ASSERT_EQ(Boites.Avertissements.size(), 1);
        EXPECT_TRUE(Boites.Avertissements[0].startsWith(QStringLiteral("Une exception est survenue lors du démarrage du contrôleur de prix -> ") + c.Message))
            << Boites.Avertissements[0].toStdString();
    }
}

// The figures are served at the address given and nowhere else; a port
// another program holds refuses the start with the reason.
TEST_F(Metriques, EcouteSeulementOuDit)
{
    Demarre({QStringLiteral("--metriques"), Adresse()});
    QTcpServer autreAdresse;
    EXPECT_TRUE(autreAdresse.listen(QHostAddress(QStringLiteral("127.0.0.2")), Port->Port())) << "le port est pris sur toutes les adresses";
    autreAdresse.close();
    EXPECT_EQ(Recupere(QStringLiteral("http://%1/autre").arg(Adresse())).Statut, 404);
    Controleur->ArreterControleur();
    EXPECT_EQ(LitPage(Recupere(QStringLiteral("http://%1/metrics").arg(Adresse())).Corps.toStdString()).Valeur("tarivue_controleur_actif"), 0);

    Controleur.reset();
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, Port->Port()));
    Controleur = std::make_unique<TControleurBorne>(Dm, ModelesAvec([this](std::uint8_t) { return std::make_unique<TBorneEssai>(Borne.localPort()); }));
    ASSERT_TRUE(Controleur->InitialisationOK({QStringLiteral("-D001"), QStringLiteral("--metriques"), Adresse()}, FDossier.path()));
    Controleur->BasculeControleur();
    EXPECT_FALSE(Controleur->EstActif());
    EXPECT_EQ(Boites.Avertissements.value(0), QStringLiteral("Une exception est survenue lors du démarrage du contrôleur de prix -> "
                                                             "Impossible de servir les métriques sur %1 : le port %2 est déjà pris par un autre programme")
                                                  .arg(Adresse())
                                                  .arg(Port->Port()));
    TMetriques metriques;
    try {
        metriques.Ecoute(TPointEcoute{QStringLiteral("192.0.2.1"), Port->Port()});
        ADD_FAILURE() << "192.0.2.1 n'est pas une adresse de cette machine";
    } catch (const EErreur &e) {
        EXPECT_EQ(e.Message, QStringLiteral("Impossible de servir les métriques sur 192.0.2.1:%1 : l'adresse 192.0.2.1 n'est pas une adresse de cette machine").arg(Port->Port()));
    }
}
} // namespace
