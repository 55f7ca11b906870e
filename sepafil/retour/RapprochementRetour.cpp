#include "RapprochementRetour.h"

#include "Affichage.h"
#include "ChampsNommes.h"
#include "CodesRaison.h"
#include "Commutateurs.h"
#include "Erreur.h"
#include "FichierCible.h"
#include "FormatSource.h"
#include "JeuSEPA.h"
#include "ListeSource.h"
#include "Rapprochement.h"
#include "Retour.h"
#include "SortieRetour.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

using CodesRaison::TCategorie;

namespace
{
constexpr int CodeRejet = 1;
constexpr int CodeIncompatible = 2;

using D = TDescriptionFichier;

std::string_view ChampOuVide(const std::vector<std::string_view> &champs, std::size_t i)
{
    return i < champs.size() ? champs[i] : std::string_view();
}

std::string_view SequenceDeLaLigne(const std::vector<std::string_view> &champs)
{
    // The converter refused any other value, and an empty one is RCUR.
    const std::optional<TSequence> s = Sequence(ChampOuVide(champs, DescriptionPrelevement().TypeSequence));
    return CodeSequence(s.value_or(TSequence::RCUR));
}

// The run: the source's header, the report read and matched to the source
// lines, the table, the totals and the file of rejected lines.
class TRetour
{
public:
    explicit TRetour(IAffichage &affichage)
        : Affichage(affichage)
    {
    }

    int Lance(const QByteArrayList &parametres);

private:
    IAffichage &Affichage;
    Commutateurs::TParametresRetour Parametres;
    std::unique_ptr<TTableauRetour> Tableau;

    // The source.
    TListeSource Source;
    bool Virement = false;
    std::vector<std::string> EnteteSource; // lines 1 to 9 or 10
    TFormeSource Forme;

    // The report, matched.
    std::unique_ptr<TRapprochement> Rapprochement;

    // The outcome.
    TComptes Comptes;
    qsizetype LignesRejetees = 0;
    bool RejetAmbigu = false; // a rejected transaction of the report on one of several lines

    void LitEnteteSource();
    void VerifieRejets() const;
    void LitRapport();
    // What places a line cut by DecoupeChamps in its block: its sequence
    // type, its DATE= (else line 6) and its CATEGORIE=.
    TBlocLigne BlocDeLaLigne(const std::vector<std::string_view> &champs) const;
    void Rapproche();
    void Resout();
    void VerifieTotaux();
    void EcritLignes();
};

void TRetour::LitEnteteSource()
{
    Source.Ouvre(Parametres.FichierSource);
    std::string_view ligne;
    if (!Source.Suivante(ligne))
        throw EIncompatible(QStringLiteral("Le fichier source est vide ou n'existe pas !"));
    Virement = EstVirement(ligne);
    EnteteSource.emplace_back(ligne);
    const std::size_t lignes = 1 + (Virement ? DescriptionVirement() : DescriptionPrelevement()).Entete.size();
    while (EnteteSource.size() < lignes) {
        if (!Source.Suivante(ligne))
            throw EIncompatible(QStringLiteral("le fichier source s'arrête à la ligne %1, avant la fin de son en-tête").arg(EnteteSource.size()));
        EnteteSource.emplace_back(ligne);
    }
    Forme = FormeSource(Parametres.FichierSource);
    if (Source.Utf8SansMarque())
        Forme.Utf8 = true; // read as UTF-8: written back as UTF-8, with its mark
}

void TRetour::LitRapport()
{
    const std::string ligne2 = EnteteSource[1];
    Rapprochement = std::make_unique<TRapprochement>(Virement, EnteteSource[4]);
    TRecepteurRetour recepteur;
    recepteur.Entete = [&](const TEnteteRetour &entete) {
        Rapprochement->Entete = entete;
        const std::string original = En8Bits(entete.OrgnlMsgId);
        if (original != ligne2 && (JeuSEPA::PremierHorsJeu(ligne2) == std::string_view::npos || original != Translittere(ligne2)))
            throw EIncompatible(QStringLiteral("le rapport répond au message « %1 », et la ligne 2 du fichier source est « %2 »").arg(entete.OrgnlMsgId, Texte(ligne2)));
        const QString nom = entete.OrgnlMsgNmId.toLower();
        if ((Virement && nom.startsWith(QLatin1StringView("pain.008"))) || (!Virement && nom.startsWith(QLatin1StringView("pain.001"))))
            throw EIncompatible(QStringLiteral("le rapport répond à un message %1 (%2), et le fichier source est un fichier de %3")
                                    .arg(nom.startsWith(QLatin1StringView("pain.008")) ? QStringLiteral("de prélèvements") : QStringLiteral("de virements"),
                                         entete.OrgnlMsgNmId, Virement ? QStringLiteral("virements") : QStringLiteral("prélèvements")));
    };
    recepteur.Lot = [&](const TLotRetour &lot) { Rapprochement->Lot(lot); };
    recepteur.Transaction = [&](const TLotRetour &, const TTransactionRetour &t) { Rapprochement->Transaction(t); };
    try {
        Retour::Lit(Parametres.FichierRapport, recepteur);
    } catch (const EIncompatible &) {
        throw;
    } catch (const EErreur &e) {
        throw EIncompatible(QStringLiteral("Impossible de lire le rapport de la banque « %1 » : %2").arg(QFile::decodeName(Parametres.FichierRapport), e.Message));
    }
    if (Rapprochement->Entete.OrgnlMsgId.isEmpty())
        throw EIncompatible(QStringLiteral("le rapport ne dit pas à quel message il répond (OrgnlMsgId)"));

    Rapprochement->FinRapport();
}

// The second reading: every source line, the report's transactions placed on
// the lines they may stand for.
void TRetour::Rapproche()
{
    std::string_view ligne;
    std::vector<std::string_view> champs;
    while (Source.Suivante(ligne)) {
        if (LigneVide(ligne))
            continue;
        const qsizetype numero = Source.Numero();
        DecoupeChamps(ligne, champs);
        const std::string_view montant = ChampOuVide(champs, D::Montant);
        try {
            Comptes.Total.Ajoute(montant);
        } catch (const EErreur &e) {
            throw EIncompatible(QStringLiteral("ligne %1 du fichier source, montant : %2").arg(numero).arg(e.Message));
        }
        const TBlocLigne bloc = BlocDeLaLigne(champs);
        for (TLotConnu &lot : Rapprochement->Lots)
            if (Couvre(lot, bloc)) {
                ++lot.Lignes;
                lot.Somme.Ajoute(montant);
            }
        Rapprochement->Place(numero, bloc, ChampOuVide(champs, D::Reference), montant, ChampOuVide(champs, D::Iban));
    }
}

void TRetour::Resout()
{
    Rapprochement->Resout();
    for (const TLotConnu &lot : Rapprochement->Lots)
        if (lot.Portee == TPortee::Inconnue && !lot.Statut.Code.isEmpty() && CodesRaison::Categorie(lot.Statut.Code) != TCategorie::Partielle
            && CodesRaison::Categorie(lot.Statut.Code) != TCategorie::Acceptee)
            throw EIncompatible(QStringLiteral("le lot « %1 » du rapport (%2) n'est pas un lot de ce fichier source (ligne 5 : « %3 »)")
                                    .arg(lot.Id, Statut(lot.Statut.Code), Texte(EnteteSource[4])));
}

// What the report says of the whole, checked against the source.
void TRetour::VerifieTotaux()
{
    const auto verifie = [](const QString &quoi, const QString &nombre, const QString &somme, qsizetype lignes, const TSommeDecimale &total) {
        if (!nombre.isEmpty() && nombre.trimmed() != QString::number(lignes))
            throw EIncompatible(QStringLiteral("%1 : le rapport compte %2 transaction(s), le fichier source %3").arg(quoi, nombre).arg(lignes));
        if (!somme.isEmpty() && MontantCanonique(En8Bits(somme)) != MontantCanonique(total.Format000().toStdString()))
            throw EIncompatible(QStringLiteral("%1 : le rapport totalise %2, le fichier source %3").arg(quoi, somme, QString::fromLatin1(total.Format000())));
    };
    verifie(QStringLiteral("message « %1 »").arg(Rapprochement->Entete.OrgnlMsgId), Rapprochement->Entete.OrgnlNbOfTxs, Rapprochement->Entete.OrgnlCtrlSum, Comptes.Total.Nombre, Comptes.Total.Somme);
    for (const TLotConnu &lot : Rapprochement->Lots)
        if (lot.Portee != TPortee::Inconnue)
            verifie(QStringLiteral("lot « %1 »").arg(lot.Id), lot.NbOfTxs, lot.CtrlSum, lot.Lignes, lot.Somme);
}

TBlocLigne TRetour::BlocDeLaLigne(const std::vector<std::string_view> &champs) const
{
    const TDescriptionFichier &d = Virement ? DescriptionVirement() : DescriptionPrelevement();
    TBlocLigne bloc;
    bloc.Sequence = Virement ? std::string_view("RCUR") : SequenceDeLaLigne(champs);
    bloc.Date = ChampsNommes::ValeurDeLaLigne(champs, d, ChampsNommes::TCle::Date);
    if (bloc.Date.empty())
        bloc.Date = EnteteSource[5];
    bloc.Categorie = ChampsNommes::ValeurDeLaLigne(champs, d, ChampsNommes::TCle::Categorie);
    return bloc;
}

// The third reading: each line's status, in source order; the rows, the
// totals and the file of rejected lines.
void TRetour::EcritLignes()
{
    std::unordered_map<qsizetype, std::size_t> parLigne;
    std::unordered_map<qsizetype, bool> douteuses;
    for (std::size_t i = 0; i < Rapprochement->Entrees.size(); ++i) {
        const TEntree &e = Rapprochement->Entrees[i];
        if (e.Ecartee)
            continue;
        if (e.Ambigue) {
            for (qsizetype n : e.Candidats.Liste())
                douteuses[n] = true;
            continue;
        }
        // Several transactions of the report on one line: the worse status,
        // whatever their order.
        const auto place = parLigne.try_emplace(e.Ligne, i);
        if (!place.second && PlusGrave(Rapprochement->Statuts[e.Statut], Rapprochement->Statuts[Rapprochement->Entrees[place.first->second].Statut]))
            place.first->second = i;
    }

    std::optional<TFichierCible> rejets;
    const auto ecritRejet = [&](std::string_view ligne) {
        if (!rejets)
            return;
        const QByteArray octets = Forme.Utf8 ? Texte(ligne).toUtf8() : QByteArray(ligne.data(), static_cast<qsizetype>(ligne.size()));
        rejets->Ecrit(octets.constData(), static_cast<std::size_t>(octets.size()));
        rejets->Ecrit(Forme.FinDeLigne.constData(), static_cast<std::size_t>(Forme.FinDeLigne.size()));
    };
    if (!Parametres.FichierRejets.isEmpty()) {
        rejets.emplace(Parametres.FichierRejets);
        if (Forme.Utf8)
            rejets->Ecrit("\xEF\xBB\xBF", 3);
        for (std::size_t i = 0; i < EnteteSource.size(); ++i)
            ecritRejet(i == 1 ? IdentifiantRenvoi(EnteteSource[1]) : EnteteSource[i]);
    }

    Source.Rembobine();
    std::string_view ligne;
    for (std::size_t i = 0; i < EnteteSource.size(); ++i)
        if (!Source.Suivante(ligne))
            throw EIncompatible(QStringLiteral("le fichier source a changé pendant la lecture"));
    std::vector<std::string_view> champs;
    while (Source.Suivante(ligne)) {
        if (LigneVide(ligne))
            continue;
        const qsizetype numero = Source.Numero();
        DecoupeChamps(ligne, champs);
        const std::string_view montant = ChampOuVide(champs, D::Montant);
        const TBlocLigne bloc = BlocDeLaLigne(champs);
        const auto entree = parLigne.find(numero);
        TCategorie categorie;
        const TStatutRetour *statut = nullptr;
        QString origine;
        if (entree != parLigne.end() && Gravite(Rapprochement->Statuts[Rapprochement->Entrees[entree->second].Statut]) >= 0) {
            statut = &Rapprochement->Statuts[Rapprochement->Entrees[entree->second].Statut];
            categorie = CategorieTransaction(*statut);
            if (categorie == TCategorie::Partielle)
                categorie = TCategorie::Inconnue;
        } else if (entree != parLigne.end()) {
            // Named with neither status nor reason: its block's status, else
            // the file's; under a partial acceptance, or with none, unknown.
            categorie = Rapprochement->CategorieDeLaLigne(bloc, &statut, &origine);
            if (categorie == TCategorie::Partielle || statut->Code.isEmpty() || CodesRaison::Categorie(statut->Code) == TCategorie::Partielle) {
                Comptes.SansStatut.Ajoute(montant);
                continue;
            }
        } else if (douteuses.count(numero) || Rapprochement->LigneAmbigue(ChampOuVide(champs, D::Reference), bloc)) {
            Comptes.Indeterminees.Ajoute(montant);
            continue;
        } else {
            categorie = Rapprochement->CategorieDeLaLigne(bloc, &statut, &origine);
            if (categorie == TCategorie::Partielle) {
                Comptes.SansDetail.Ajoute(montant);
                continue;
            }
            if (categorie == TCategorie::Inconnue && statut->Code.isEmpty()) {
                Comptes.SansStatut.Ajoute(montant);
                continue;
            }
        }
        TCompte &compte = categorie == TCategorie::Acceptee ? Comptes.Acceptees : categorie == TCategorie::Rejetee ? Comptes.Rejetees
                                                                                                                   : Comptes.EnAttente;
        compte.Ajoute(montant);
        if (categorie == TCategorie::Acceptee)
            continue;
        if (categorie == TCategorie::Rejetee) {
            ++LignesRejetees;
            ecritRejet(ligne);
        }
        TRangee r;
        r.Ligne = QString::number(numero);
        r.Reference = Texte(ChampOuVide(champs, D::Reference));
        r.Nom = Texte(ChampOuVide(champs, D::Nom));
        r.Montant = Texte(montant);
        r.Iban = Texte(ChampOuVide(champs, D::Iban));
        if (categorie == TCategorie::Inconnue)
            r.Statut = Statut(statut->Code);
        else if (categorie == TCategorie::Rejetee && statut->Code.isEmpty())
            r.Statut = QStringLiteral("rejetée (motif sans statut)");
        else if (const QString libelle = CodesRaison::LibelleTransaction(statut->Code); !libelle.isEmpty())
            r.Statut = libelle;
        else
            r.Statut = LibelleCategorie(categorie);
        r.Statut += origine;
        r.Codes = Codes(*statut);
        r.Motifs = Motifs(*statut);
        r.Information = Informations(*statut);
        Tableau->Rangee(r);
    }
    // The lines read again are those the matching saw (TListeSource::Rembobine
    // already refuses a file whose size or time changed).
    if (Comptes.Acceptees.Nombre + Comptes.Rejetees.Nombre + Comptes.EnAttente.Nombre + Comptes.Indeterminees.Nombre + Comptes.SansDetail.Nombre + Comptes.SansStatut.Nombre
        != Comptes.Total.Nombre)
        throw EIncompatible(QStringLiteral("le fichier source a changé pendant la lecture"));

    // The report's transactions that stand for more than one line.
    for (const TEntree &e : Rapprochement->Entrees) {
        if (!e.Ambigue)
            continue;
        const TStatutRetour &statut = Rapprochement->Statuts[e.Statut];
        const TCategorie categorie = CategorieTransaction(statut);
        TRangee r;
        r.Ligne = QStringLiteral("?");
        r.Reference = Texte(e.Reference);
        r.Montant = Texte(e.Montant);
        r.Iban = Texte(e.Iban);
        r.Statut = QStringLiteral("%1, ligne ambiguë : lignes %2 possibles").arg(LibelleCategorie(categorie), ListeLignes(e.Candidats.Liste(), e.Candidats.Nombre));
        if (e.Retenus.Nombre == 0 && e.Candidats.Nombre > 1)
            r.Statut += QStringLiteral(", aucune avec le montant et l'IBAN du rapport");
        if (e.Fois > 1)
            r.Statut += QStringLiteral(", %1 fois dans le rapport").arg(e.Fois);
        r.Codes = Codes(statut);
        r.Motifs = Motifs(statut);
        r.Information = Informations(statut);
        Tableau->Rangee(r);
        if (categorie == TCategorie::Rejetee) {
            RejetAmbigu = true;
            if (rejets)
                Affichage.EcritSortieErreur(QStringLiteral("Rejet de « %1 » non repris dans %2 : il peut s'agir des lignes %3 du fichier source")
                                                .arg(Texte(e.Reference), QFile::decodeName(Parametres.FichierRejets), ListeLignes(e.Candidats.Liste(), e.Candidats.Nombre)));
        }
    }

    if (rejets) {
        if (LignesRejetees > 0) {
            rejets->Valide();
            Affichage.EcritSortieErreur(QStringLiteral("%1 ligne(s) rejetée(s) écrite(s) dans %2, message « %3 »")
                                            .arg(LignesRejetees)
                                            .arg(QFile::decodeName(Parametres.FichierRejets), Texte(IdentifiantRenvoi(EnteteSource[1]))));
        } else {
            Affichage.EcritSortieErreur(QStringLiteral("Aucune transaction rejetée : %1 n'est pas écrit").arg(QFile::decodeName(Parametres.FichierRejets)));
        }
    }
}

int TRetour::Lance(const QByteArrayList &parametres)
{
    try {
        if (const std::optional<QString> refus = Commutateurs::LitRetour(parametres, Parametres))
            throw EIncompatible(*refus);
        Tableau = std::make_unique<TTableauRetour>(Affichage, Parametres.Csv);
        LitEnteteSource();
        if (!Parametres.FichierRejets.isEmpty()) {
            // The link itself first: a link would have the file behind it replaced.
            const QString nom = QFile::decodeName(Parametres.FichierRejets);
            struct stat cible {};
            if (::lstat(Parametres.FichierRejets.constData(), &cible) == 0) {
                if (S_ISLNK(cible.st_mode))
                    throw EIncompatible(QStringLiteral("Le fichier cible \"%1\" est un lien symbolique : le fichier qu'il désigne serait remplacé ; "
                                                       "nommez le fichier lui-même")
                                            .arg(nom));
                if (!S_ISREG(cible.st_mode))
                    throw EIncompatible(QStringLiteral("Le fichier cible \"%1\" existe et n'est pas un fichier ordinaire (un périphérique, un tube, un dossier) : "
                                                       "il ne sera pas remplacé")
                                            .arg(nom));
                if (Source.MemeFichier(cible.st_dev, cible.st_ino))
                    throw EIncompatible(QStringLiteral("Le fichier cible \"%1\" est le fichier source : il serait écrasé").arg(nom));
                struct stat rapport {};
                if (::stat(Parametres.FichierRapport.constData(), &rapport) == 0 && rapport.st_dev == cible.st_dev && rapport.st_ino == cible.st_ino)
                    throw EIncompatible(QStringLiteral("Le fichier cible \"%1\" est le rapport de la banque : il serait écrasé").arg(nom));
            }
        }
        LitRapport();
        Rapproche();
        Resout();
        VerifieTotaux();
        Tableau->EnTete(Rapprochement->Entete, Rapprochement->Lots, QFile::decodeName(Parametres.FichierSource), Virement);
        EcritLignes();
        Tableau->Bilan(Comptes);
        Tableau->Vide();
    } catch (const std::exception &e) {
        if (Tableau)
            Tableau->Vide();
        Affichage.EcritSortieErreur(MessageDe(e));
        return CodeIncompatible;
    }
    // 1: something to look at, a rejection or a line whose fate the report does not tell.
    const bool rejet = RejetAmbigu || Comptes.Indeterminees.Nombre > 0 || Comptes.SansDetail.Nombre > 0 || Comptes.SansStatut.Nombre > 0 || Comptes.Rejetees.Nombre > 0 || CodesRaison::Categorie(Rapprochement->Entete.Statut.Code) == TCategorie::Rejetee
        || std::any_of(Rapprochement->Lots.begin(), Rapprochement->Lots.end(), [](const TLotConnu &l) { return CodesRaison::Categorie(l.Statut.Code) == TCategorie::Rejetee; });
    return rejet ? CodeRejet : 0;
}
} // namespace

int LanceRetour(const QByteArrayList &parametres, IAffichage &affichage)
{
    TRetour retour(affichage);
    return retour.Lance(parametres);
}

std::string IdentifiantRenvoi(std::string_view identifiant)
{
    constexpr std::size_t Maximum = 35;
    std::string_view base = identifiant;
    unsigned long long rang = 1;
    // "...-R<digits>": a file already sent again.
    const std::size_t tiret = identifiant.rfind("-R");
    if (tiret != std::string_view::npos && tiret + 2 < identifiant.size() && identifiant.size() - tiret - 2 <= 6
        && std::all_of(identifiant.begin() + static_cast<std::ptrdiff_t>(tiret) + 2, identifiant.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        base = identifiant.substr(0, tiret);
        rang = std::stoull(std::string(identifiant.substr(tiret + 2))) + 1;
    }
    const std::string suffixe = "-R" + std::to_string(rang);
    if (base.size() + suffixe.size() > Maximum)
        base = base.substr(0, Maximum - suffixe.size());
    return std::string(base) + suffixe;
}
