#include "Verification.h"

#include "ControlesBancaires.h"
#include "DateHeure.h"
#include "ControlesISO.h"
#include "JeuSEPA.h"
#include "Octets.h"
#include "ReglesSEPA.h"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

namespace
{
using ControlesISO::TGenre;

QString LieuEntete(std::size_t index, const TChampSource &champ)
{
    return QStringLiteral("ligne %1 (%2)").arg(index + 2).arg(QString::fromUtf8(champ.Libelle));
}

QString LieuChamp(qsizetype ligne, std::size_t champ, const TChampSource &source)
{
    return QStringLiteral("ligne %1, champ %2 (%3)").arg(ligne).arg(champ + 1).arg(QString::fromUtf8(source.Libelle));
}

QString LieuAdresse(const TChampSource &champ)
{
    return QStringLiteral("commutateur -A (%1)").arg(QString::fromUtf8(champ.Libelle));
}

QString Cite(std::string_view valeur)
{
    return valeur.empty() ? QString() : QStringLiteral(" : « %1 »").arg(Extrait(valeur));
}

} // namespace

TRapport::TRapport(TSortie sortie, std::size_t maximum)
    : Sortie(std::move(sortie)), Maximum(maximum)
{
}

void TRapport::Erreur(const QString &texte)
{
    ++NombreErreurs;
    if (Premieres.size() < 3)
        Premieres << texte;
    if (ErreursEcrites < Maximum) {
        ++ErreursEcrites;
        EnAttente << QStringLiteral("Erreur : ") + texte;
    }
}

void TRapport::Avertissement(const QString &texte)
{
    ++NombreAvertissements;
    if (AvertissementsEcrits < Maximum) {
        ++AvertissementsEcrits;
        EnAttente << QStringLiteral("Avertissement : ") + texte;
    }
}

void TRapport::RegleBancaire(const QString &texte, bool forcer)
{
    if (forcer)
        Avertissement(texte + QStringLiteral(" (écrit malgré tout : -F)"));
    else
        Erreur(texte);
}

void TRapport::FinDeLigne()
{
    for (const QString &ligne : EnAttente)
        Sortie(ligne);
    EnAttente.clear();
}

void TRapport::Abandonne()
{
    EnAttente.clear();
}

void TRapport::Bilan()
{
    FinDeLigne();
    if (NombreErreurs > ErreursEcrites)
        Sortie(QStringLiteral("Erreur : … et %1 autre(s) erreur(s)").arg(NombreErreurs - ErreursEcrites));
    if (NombreAvertissements > AvertissementsEcrits)
        Sortie(QStringLiteral("Avertissement : … et %1 autre(s) avertissement(s)").arg(NombreAvertissements - AvertissementsEcrits));
}

TVerification::TVerification(const TDescriptionFichier &description, const TOptionsControle &options, TRapport &rapport)
    : Description(description), Options(options), Rapport(rapport)
{
}

std::string_view TVerification::Ecrite(std::string_view valeur, const TChampSource &champ, qsizetype ligne, std::string &stockage)
{
    const std::size_t controle = Octets::PremierControle(valeur);
    if (controle != std::string_view::npos)
        throw EErreurSource(Position(ligne, champ),
                            QStringLiteral("caractère de contrôle (code %1) interdit dans un fichier XML").arg(static_cast<unsigned char>(valeur[controle])));
    return ValeurEcrite(valeur, champ.Genre, Options.Translitteration, stockage);
}

template <typename TLieu>
bool TVerification::Valeur(std::string_view valeur, std::string_view ecrite, const TChampSource &champ, const TLieu &lieu)
{
    const TGenre genre = champ.Genre;
    if (ControlesISO::EstTexte(genre) && genre != TGenre::Identifiant && !Options.Translitteration) {
        if (JeuSEPA::PremierHorsJeu(valeur) != std::string_view::npos) {
            if (HorsJeu == 0)
                PremierHorsJeu = QStringLiteral("%1 : « %2 »").arg(lieu(), Extrait(valeur));
            HorsJeu += JeuSEPA::HorsJeu(valeur);
        }
    }
    if (const std::optional<QString> schema = ControlesISO::Probleme(genre, ecrite, Options.Version)) {
        if (!Rapport.ErreurEcrite()) {
            Rapport.CompteErreur();
            return false;
        }
        QString motif = *schema;
        if (ecrite.size() != valeur.size() && ControlesISO::EstTexte(genre))
            motif = QStringLiteral("une fois ramené au jeu latin SEPA (-L), ") + motif;
        Rapport.Erreur(lieu() + QStringLiteral(" : ") + motif + Cite(valeur));
        return false;
    }
    if (const std::optional<QString> imperatif = ControlesBancaires::ProblemeImperatif(genre, valeur)) {
        if (Rapport.ErreurEcrite())
            Rapport.Erreur(lieu() + QStringLiteral(" : ") + *imperatif + Cite(valeur));
        else
            Rapport.CompteErreur();
        return false;
    }
    if (genre == TGenre::IBAN && ecrite != valeur) {
        if (Rapport.AvertissementEcrit())
            Rapport.Avertissement(lieu() + QStringLiteral(" : IBAN écrit sans blancs et en majuscules, %1").arg(Texte(ecrite)) + Cite(valeur));
        else
            Rapport.CompteAvertissement();
    }
    if (const std::optional<QString> banque = ControlesBancaires::Probleme(genre, ecrite)) {
        if (Options.Forcer && !Rapport.AvertissementEcrit()) {
            Rapport.CompteAvertissement();
            return true;
        }
        if (!Options.Forcer && !Rapport.ErreurEcrite()) {
            Rapport.CompteErreur();
            return false;
        }
        Rapport.RegleBancaire(lieu() + QStringLiteral(" : ") + *banque + Cite(valeur), Options.Forcer);
        return Options.Forcer;
    }
    if (genre == TGenre::Montant && !ecrite.empty() && ecrite.size() != valeur.size() && ControlesBancaires::BlancAutour(valeur)) {
        if (Rapport.AvertissementEcrit())
            Rapport.Avertissement(lieu() + QStringLiteral(" : montant écrit sans les blancs qui l'entourent, %1").arg(Texte(ecrite)) + Cite(valeur));
        else
            Rapport.CompteAvertissement();
    }
    if (const std::optional<QString> avertissement = ControlesBancaires::Avertissement(genre, ecrite)) {
        if (Rapport.AvertissementEcrit())
            Rapport.Avertissement(lieu() + QStringLiteral(" : ") + *avertissement + Cite(valeur));
        else
            Rapport.CompteAvertissement();
    }
    return true;
}

std::string_view TVerification::Entete(std::size_t index, std::string_view valeur, std::string &stockage)
{
    const TChampSource &champ = Description.Entete[index];
    const std::string_view ecrite = Ecrite(valeur, champ, static_cast<qsizetype>(index) + 2, stockage);
    const bool bonne = Valeur(valeur, ecrite, champ, [&] { return LieuEntete(index, champ); });
    ValeursEntete.resize(Description.Entete.size());
    ValeursEntete[index] = bonne ? std::string(ecrite) : std::string();
    if (index == TDescriptionFichier::EnteteDate)
        DateEntete = ecrite;
    return ecrite;
}

template <typename TLieu>
void TVerification::PaysDuBic(std::string_view bic, std::string_view iban, const TLieu &lieu)
{
    if (bic.size() < 8 || iban.size() < 2)
        return;
    const std::string_view paysBic = ReglesSEPA::PaysBancaire(bic.substr(4, 2));
    const std::string_view paysIban = ReglesSEPA::PaysBancaire(iban.substr(0, 2));
    if (paysBic != paysIban && !Rapport.AvertissementEcrit())
        Rapport.CompteAvertissement();
    else if (paysBic != paysIban)
        Rapport.Avertissement(lieu() + QStringLiteral(" : BIC d'une banque du pays %1, l'IBAN est du pays %2").arg(Texte(bic.substr(4, 2)), Texte(iban.substr(0, 2)))
                              + Cite(bic));
}

void TVerification::FinEntete(bool dateInutile)
{
    using D = TDescriptionFichier;
    ValeursEntete.resize(Description.Entete.size());
    const std::string &creation = ValeursEntete[D::EnteteCreation];
    const std::string &demande = ValeursEntete[D::EnteteDate];
    JourCreation = creation.empty() ? std::nullopt : ReglesSEPA::Jour(creation);
    JourDemande = demande.empty() ? std::nullopt : ReglesSEPA::Jour(demande);
    const TChampSource &champDate = Description.Entete[D::EnteteDate];
    const auto lieuDate = [&] { return LieuEntete(D::EnteteDate, champDate); };
    // Today, by the clock of the machine.
    const QDateTime maintenant = Horloge::Maintenant();
    const ReglesSEPA::TJour aujourdhui = QDate(1970, 1, 1).daysTo(maintenant.date());
    const QString texteAujourdhui = maintenant.date().toString(Qt::ISODate);
    if (!creation.empty()) {
        const QDateTime cree = QDateTime::fromString(QString::fromLatin1(creation.data(), static_cast<qsizetype>(creation.size())), Qt::ISODate);
        if (cree.isValid() && cree > maintenant)
            Rapport.Avertissement(LieuEntete(D::EnteteCreation, Description.Entete[D::EnteteCreation])
                                  + QStringLiteral(" : date et heure de création à venir (il est %1) : l'horloge de la machine qui a fait le fichier est-elle juste ?")
                                        .arg(maintenant.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
                                  + Cite(creation));
        // More than a year ago: the banks take a requested date at most a
        // year ahead (warned below beyond that), so no file made then can
        // still have its dates to come. An old export's header reused, or a
        // wrong clock; a shorter bound would warn of files kept on purpose.
        else if (JourCreation && *JourCreation < aujourdhui - 365)
            Rapport.Avertissement(LieuEntete(D::EnteteCreation, Description.Entete[D::EnteteCreation])
                                  + QStringLiteral(" : date de création de plus d'un an (nous sommes le %1) : l'en-tête d'un ancien fichier a-t-il été repris ? "
                                                   "Y mettre la date et l'heure de ce fichier")
                                        .arg(texteAujourdhui)
                                  + Cite(creation));
    }
    if (JourDemande && dateInutile) {
        if (*JourDemande < aujourdhui)
            Rapport.Avertissement(lieuDate() + QStringLiteral(" : date déjà passée (nous sommes le %1), sans effet : chaque transaction a sa propre date (DATE=)").arg(texteAujourdhui)
                                  + Cite(demande));
    } else if (JourDemande) {
        if (*JourDemande < aujourdhui) {
            if (Description.Virement())
                Rapport.Avertissement(lieuDate() + QStringLiteral(" : date d'exécution déjà passée (nous sommes le %1) : la banque exécute au plus tôt, ou refuse").arg(texteAujourdhui)
                                      + Cite(demande));
            else
                Rapport.Erreur(lieuDate() + QStringLiteral(" : date d'encaissement déjà passée (nous sommes le %1) : les banques refusent l'encaissement").arg(texteAujourdhui)
                               + Cite(demande));
        } else if (*JourDemande > aujourdhui + 365) {
            Rapport.Avertissement(lieuDate() + QStringLiteral(" : date à plus d'un an (nous sommes le %1), que des banques refusent").arg(texteAujourdhui) + Cite(demande));
        }
        if (Description.Virement() && JourCreation && *JourDemande < *JourCreation)
            Rapport.Avertissement(lieuDate() + QStringLiteral(" : date d'exécution antérieure à la création du fichier (%1)").arg(Texte(std::string_view(creation).substr(0, 10)))
                                  + Cite(demande));
        bool anterieure = false;
        if (!Description.Virement() && JourCreation && *JourDemande < *JourCreation) {
            anterieure = true;
            Rapport.RegleBancaire(lieuDate() + QStringLiteral(" : date d'encaissement antérieure à la création du fichier (%1)").arg(Texte(std::string_view(creation).substr(0, 10)))
                                      + Cite(demande),
                                  Options.Forcer);
        }
        if (!ReglesSEPA::JourOuvreTARGET(*JourDemande))
            Rapport.Avertissement(lieuDate() + QStringLiteral(" : jour où TARGET ne règle pas (samedi, dimanche, 1er janvier, Vendredi saint, lundi de Pâques, "
                                                              "1er mai, 25 ou 26 décembre) : la banque le reporte")
                                  + Cite(demande));
        if (!Description.Virement() && !anterieure && JourCreation && *JourDemande < ReglesSEPA::JourOuvreSuivant(*JourCreation))
            Rapport.Avertissement(lieuDate() + QStringLiteral(" : moins d'un jour ouvré TARGET après la création du fichier (%1) : des banques reportent "
                                                              "ou refusent l'encaissement")
                                                   .arg(Texte(std::string_view(creation).substr(0, 10)))
                                  + Cite(demande));
    }
    const std::string &iban = ValeursEntete[D::EnteteIban];
    PaysDuBic(ValeursEntete[D::EnteteBic], iban, [&] { return LieuEntete(D::EnteteBic, Description.Entete[D::EnteteBic]); });
    if (const ReglesSEPA::TPays *pays = iban.size() >= 2 ? ReglesSEPA::Pays(std::string_view(iban).substr(0, 2)) : nullptr)
        EmetteurHorsEEE = !pays->EspaceEconomique;
    if (EmetteurHorsEEE && ValeursEntete[D::EnteteBic].empty() && !iban.empty()) {
        BicEmetteurSignale = true;
        Rapport.RegleBancaire(LieuEntete(D::EnteteBic, Description.Entete[D::EnteteBic])
                                  + QStringLiteral(" : l'IBAN de l'émetteur est d'un pays SEPA hors de l'Espace économique européen, le BIC est exigé"),
                              Options.Forcer);
    }

    // The -A address.
    const auto &champs = ChampsAdresse();
    bool donnee = false;
    for (std::size_t k = 0; k < champs.size(); ++k) {
        const QByteArray &brute = Options.Adresse[k];
        if (brute.isEmpty())
            continue;
        donnee = true;
        const std::string_view valeur(brute.constData(), static_cast<std::size_t>(brute.size()));
        const std::size_t controle = Octets::PremierControle(valeur);
        if (controle != std::string_view::npos) {
            Rapport.Erreur(LieuAdresse(champs[k]) + QStringLiteral(" : caractère de contrôle (code %1) interdit dans un fichier XML").arg(static_cast<unsigned char>(valeur[controle])));
            continue;
        }
        Valeur(valeur, ValeurEcrite(valeur, champs[k].Genre, Options.Translitteration, Stockage), champs[k], [&] { return LieuAdresse(champs[k]); });
    }
    if (donnee && Options.Adresse[0].isEmpty())
        Rapport.RegleBancaire(QStringLiteral("commutateur -A : adresse sans pays, les banques exigent le pays de toute adresse"), Options.Forcer);
    if (donnee && Options.Adresse[2].isEmpty())
        Rapport.RegleBancaire(QStringLiteral("commutateur -A : adresse sans ville, les banques exigent la ville et le pays de toute adresse"), Options.Forcer);
    Rapport.FinDeLigne();
}

template <typename TCle>
void TVerification::Cles(const std::vector<std::string_view> &champs, TSequence sequence, const TBlocDeLigne &bloc, const TCle &cle) const
{
    // The line's date and category mixed in after the hash, as its sequence
    // type is (a seed would let "C-4" of one block and "C-5" of the next
    // meet): nothing for line 6's date and no category, so that a file
    // without named fields keeps its keys, and its warnings their order.
    const std::uint64_t date = bloc.Date == DateEntete ? 0 : XXH3_64bits(bloc.Date.data(), bloc.Date.size());
    // "NOTPROVIDED" stands for no end-to-end id at all: it may repeat.
    if (!champs[0].empty() && champs[0] != "NOTPROVIDED") {
        const std::uint64_t categorie = bloc.Categorie.empty() ? 0 : XXH3_64bits_withSeed(bloc.Categorie.data(), bloc.Categorie.size(), 0xC47E6021u);
        cle(TDoublons::TGenre::Reference, XXH3_64bits(champs[0].data(), champs[0].size()) ^ (static_cast<std::uint64_t>(sequence) * 0x9E3779B97F4A7C15ull) ^ date ^ categorie);
    }
    const TDescriptionFichier &d = Description;
    if (!d.Virement() && !champs[d.DateMandat + 1].empty())
        cle(TDoublons::TGenre::Mandat, XXH3_64bits(champs[d.DateMandat + 1].data(), champs[d.DateMandat + 1].size()) ^ date);
}

TSequence TVerification::Transaction(qsizetype numero, const std::vector<std::string_view> &champs, std::optional<TSequence> lue, const TBlocDeLigne &bloc, bool dateDeLaLigne)
{
    const TDescriptionFichier &d = Description;
    const TSequence sequence = lue.value_or(TSequence::RCUR);
    // The line's keys first: their place in the filter of repeated keys is
    // fetched from memory while the values are checked.
    if (!Doublons)
        Doublons = std::make_unique<TDoublons>(0);
    std::array<std::pair<TDoublons::TGenre, std::uint64_t>, 2> cles;
    std::size_t nombreCles = 0;
    Cles(champs, sequence, bloc, [&](TDoublons::TGenre genre, std::uint64_t empreinte) {
        cles[nombreCles++] = {genre, empreinte};
        Doublons->Prevoit(genre, empreinte);
    });
    bool ibanBon = false;
    bool bicBon = false;
    for (std::size_t k = 0; k < champs.size(); ++k) {
        const std::string_view valeur = champs[k];
        const TChampSource &champ = d.Champs[k];
        if (k == d.TypeSequence) {
            if (!lue) {
                Ecrite(valeur, champ, numero, Stockage);
                Rapport.Erreur(LieuChamp(numero, k, champ) + QStringLiteral(" : type de séquence inconnu, FRST, RCUR, OOFF ou FNAL (vide : RCUR)") + Cite(valeur));
            }
            continue;
        }
        if (k >= d.Requis && valeur.empty())
            continue; // an optional field left out
        const std::string_view ecrite = Ecrite(valeur, champ, numero, Stockage);
        const bool bonne = Valeur(valeur, ecrite, champ, [&] { return LieuChamp(numero, k, champ); });
        if (k == TDescriptionFichier::Iban)
            ibanBon = bonne;
        else if (!d.Virement() && k == d.DateMandat + 1 && bonne) {
            if (const std::optional<QString> mandat = ControlesBancaires::ProblemeMandat(ecrite))
                Rapport.RegleBancaire(LieuChamp(numero, k, champ) + QStringLiteral(" : ") + *mandat + Cite(valeur), Options.Forcer);
        } else if (k == TDescriptionFichier::Bic)
            bicBon = bonne;
        else if (k == d.DateMandat && bonne) {
            const std::optional<long> signature = ReglesSEPA::Jour(valeur);
            const auto lieu = [&] { return LieuChamp(numero, k, champ); };
            if (signature && JourCreation && *signature > *JourCreation)
                Rapport.RegleBancaire(lieu() + QStringLiteral(" : mandat signé après la création du fichier (%1)").arg(Texte(std::string_view(ValeursEntete[TDescriptionFichier::EnteteCreation]).substr(0, 10))) + Cite(valeur), Options.Forcer);
            else if (signature && JourDemande && !dateDeLaLigne && *signature > *JourDemande)
                Rapport.RegleBancaire(lieu() + QStringLiteral(" : mandat signé après la date d'encaissement demandée (%1)").arg(Texte(std::string_view(ValeursEntete[TDescriptionFichier::EnteteDate]).substr(0, 10))) + Cite(valeur),
                                      Options.Forcer);
        }
    }
    std::string ibanEcrit;
    const std::string_view iban = ValeurEcrite(champs[TDescriptionFichier::Iban], TGenre::IBAN, false, ibanEcrit);
    if (ibanBon && bicBon && !champs[TDescriptionFichier::Bic].empty())
        PaysDuBic(champs[TDescriptionFichier::Bic], iban, [&] { return LieuChamp(numero, TDescriptionFichier::Bic, d.Champs[TDescriptionFichier::Bic]); });

    // An address needs its country and its town (a hybrid address).
    const std::size_t a = d.Adresse;
    const bool adresse = !champs[a].empty() || !champs[a + 1].empty() || !champs[a + 2].empty() || !champs[a + 3].empty();
    if (adresse && champs[a].empty())
        Rapport.RegleBancaire(LieuChamp(numero, a, d.Champs[a]) + QStringLiteral(" : adresse sans pays, les banques exigent le pays de toute adresse"), Options.Forcer);
    if (adresse && champs[a + 2].empty())
        Rapport.RegleBancaire(LieuChamp(numero, a + 2, d.Champs[a + 2]) + QStringLiteral(" : adresse sans ville, les banques exigent la ville et le pays de toute adresse"),
                              Options.Forcer);

    // A bank in a SEPA country outside the EEA: the BICs of both sides, and
    // the payer's address with its country and town (the company's for a
    // transfer, the debtor's for a debit).
    const ReglesSEPA::TPays *pays = ibanBon ? ReglesSEPA::Pays(iban.substr(0, 2)) : nullptr;
    const bool tiersHorsEEE = pays && !pays->EspaceEconomique;
    if (tiersHorsEEE || EmetteurHorsEEE) {
        const QString raison = tiersHorsEEE ? QStringLiteral("l'IBAN %1 est d'un pays SEPA hors de l'Espace économique européen").arg(Texte(iban.substr(0, 2)))
                                            : QStringLiteral("l'IBAN de l'émetteur est d'un pays SEPA hors de l'Espace économique européen");
        if (champs[TDescriptionFichier::Bic].empty())
            Rapport.RegleBancaire(LieuChamp(numero, TDescriptionFichier::Bic, d.Champs[TDescriptionFichier::Bic]) + QStringLiteral(" : %1, le BIC est exigé").arg(raison),
                                  Options.Forcer);
        if (tiersHorsEEE && ValeursEntete[TDescriptionFichier::EnteteBic].empty() && !BicEmetteurSignale) {
            BicEmetteurSignale = true;
            Rapport.RegleBancaire(QStringLiteral("ligne %1 : %2, le BIC de l'émetteur (ligne 9) est exigé").arg(numero).arg(raison), Options.Forcer);
        }
        if (!d.Virement() && (champs[a].empty() || champs[a + 2].empty()))
            Rapport.RegleBancaire(LieuChamp(numero, a, d.Champs[a]) + QStringLiteral(" : %1, le pays et la ville du débiteur sont exigés").arg(raison), Options.Forcer);
        if (d.Virement() && (Options.Adresse[0].isEmpty() || Options.Adresse[2].isEmpty()) && !AdresseEmetteurSignalee) {
            AdresseEmetteurSignalee = true;
            Rapport.RegleBancaire(QStringLiteral("ligne %1 : %2, l'adresse de l'émetteur est exigée avec pays et ville (-Apays|code postal|ville|adresse)").arg(numero).arg(raison),
                                  Options.Forcer);
        }
    }

    // Duplicates, told at the end with both lines.
    for (std::size_t k = 0; k < nombreCles; ++k)
        Doublons->Ajoute(cles[k].first, cles[k].second);
    return sequence;
}

void TVerification::TailleSource(std::uint64_t octets)
{
    Doublons = std::make_unique<TDoublons>(octets);
}

bool TVerification::ValeurNommee(qsizetype numero, const TChampSource &champ, std::string_view valeur)
{
    const std::string_view ecrite = Ecrite(valeur, champ, numero, Stockage);
    return Valeur(valeur, ecrite, champ, [&] { return Position(numero, champ); });
}

void TVerification::Bilan(qsizetype transactions, const std::function<void(const TLigne &ligne)> &relecture)
{
    if (Doublons) {
        const std::size_t restants = Rapport.AvertissementsRestants();
        const std::size_t paires = Doublons->Paires(
            [&](const TDoublons::TCle &cle) {
                relecture([&](qsizetype numero, const std::vector<std::string_view> &champs, std::optional<TSequence> sequence, const TBlocDeLigne &bloc) {
                    Cles(champs, sequence.value_or(TSequence::RCUR), bloc, [&](TDoublons::TGenre genre, std::uint64_t empreinte) { cle(genre, empreinte, static_cast<std::uint32_t>(numero)); });
                });
            },
            restants,
            [this](TDoublons::TGenre genre, std::uint32_t premiere, std::uint32_t seconde) {
                if (genre == TDoublons::TGenre::Mandat)
                    Rapport.Avertissement(QStringLiteral("lignes %1 et %2 : même mandat encaissé deux fois à la même date, que des banques refusent (doublon)").arg(premiere).arg(seconde));
                else
                    Rapport.Avertissement(QStringLiteral("lignes %1 et %2 : même référence de bout en bout deux fois dans le même bloc, que des banques refusent (DU04)").arg(premiere).arg(seconde));
            });
        Rapport.CompteAvertissement(paires - std::min(paires, restants));
        Doublons.reset();
    }
    if (transactions == 0)
        Rapport.Erreur(QStringLiteral("le fichier ne contient aucune transaction, le schéma en exige au moins une"));
    if (HorsJeu > 0)
        Rapport.Avertissement(QStringLiteral("%1 caractère(s) hors du jeu latin SEPA (a-z A-Z 0-9 / - ? : ( ) . , ' + espace), "
                                             "que des banques refusent ; le premier : %2 ; -L les remplace")
                                  .arg(HorsJeu)
                                  .arg(PremierHorsJeu));
    Rapport.FinDeLigne();
}

namespace
{
// Digits of a control sum written by the pattern "0.00".
qsizetype ChiffresDe(const QByteArray &somme)
{
    qsizetype n = 0;
    for (char c : somme)
        n += c >= '0' && c <= '9';
    return n;
}
} // namespace

void TVerification::Blocs(const TPlanBlocs &plan, std::string_view lot, std::size_t types, const QByteArray &somme)
{
    const std::vector<const TBlocPaiement *> blocs = plan.Blocs();
    if (plan.Deborde())
        Rapport.Erreur(QStringLiteral("plus de %1 blocs de paiement (dates, types de séquence et catégories) : faites un fichier par période").arg(TPlanBlocs::Maximum));
    else if ((plan.PlusieursDates() || plan.PlusieursCategories()) && lot.size() + plan.Suffixe() > 35) {
        QStringList parties;
        if (plan.PlusieursDates())
            parties << QStringLiteral("la date");
        if (plan.PlusieursTypes())
            parties << QStringLiteral("le type de séquence");
        if (plan.PlusieursCategories())
            parties << QStringLiteral("la catégorie");
        const QString derniere = parties.takeLast();
        Rapport.Erreur(QStringLiteral("ligne 5 (identifiant du lot) : %1 caractères, trop pour y ajouter %2 de chacun des %3 blocs (« %4 »...) sans dépasser 35")
                           .arg(lot.size())
                           .arg(parties.isEmpty() ? derniere : parties.join(QStringLiteral(", ")) + QStringLiteral(" et ") + derniere)
                           .arg(blocs.size())
                           .arg(Texte(std::string_view(plan.Identifiant({}, *blocs.front()).constData()))));
    } else if (types > 1 && lot.size() + 5 > 35)
        Rapport.Erreur(QStringLiteral("ligne 5 (identifiant du lot) : %1 caractères, trop pour y ajouter le type de séquence de chacun des %2 blocs "
                                      "(« -FRST »...) sans dépasser 35")
                           .arg(lot.size())
                           .arg(types));
    if (ChiffresDe(somme) > 18)
        Rapport.Erreur(QStringLiteral("somme de contrôle de %1 chiffres, le schéma en admet 18 au plus").arg(ChiffresDe(somme)));
}
