#include "Rapprochement.h"

#include "CodePage.h"
#include "CodesExternes.h"
#include "FormatSource.h"
#include "JeuSEPA.h"
#include "Nombres.h"

#include <QStringList>

#include <algorithm>

using CodesRaison::TCategorie;

std::string En8Bits(const QString &texte)
{
    return CodePage::Encode(texte).toStdString();
}

std::string Translittere(std::string_view texte)
{
    std::string t;
    JeuSEPA::Translitere(texte, t);
    return t;
}

std::optional<std::string> MontantCanonique(std::string_view texte)
{
    const std::optional<Nombres::TReelDecoupe> lu = Nombres::DecoupeReel(texte);
    if (!lu)
        return std::nullopt;
    std::string chiffres(lu->Entier);
    chiffres.append(lu->Decimales);
    long long exposant = lu->Exposant - static_cast<long long>(lu->Decimales.size());
    const std::size_t premier = chiffres.find_first_not_of('0');
    if (premier == std::string::npos)
        return std::string("0");
    chiffres.erase(0, premier);
    while (chiffres.back() == '0') {
        chiffres.pop_back();
        ++exposant;
    }
    return (lu->Negatif ? "-" : "") + chiffres + 'e' + std::to_string(exposant);
}

bool Couvre(const TLotConnu &lot, const TBlocLigne &ligne)
{
    return lot.Portee == TPortee::Fichier
        || (lot.Portee == TPortee::Sequence && (lot.Sequence.empty() || lot.Sequence == ligne.Sequence) && (lot.Date.empty() || lot.Date == ligne.Date)
            && (!lot.Categorie || *lot.Categorie == ligne.Categorie));
}

namespace
{
// An IBAN as banks compare them: without blanks, in capitals.
std::string IbanCompact(std::string_view iban)
{
    std::string r;
    for (char c : iban) {
        if (c == ' ')
            continue;
        r.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return r;
}

void DetermineLaPortee(TLotConnu &lot, const std::string &id, std::string_view ligne5, bool virement)
{
    if (id == ligne5) {
        lot.Portee = TPortee::Fichier;
        return;
    }
    lot.Portee = TPortee::Inconnue;
    if (id.size() <= ligne5.size() || std::string_view(id).substr(0, ligne5.size()) != ligne5)
        return;
    std::string_view reste = std::string_view(id).substr(ligne5.size());
    if (reste.size() >= 9 && reste[0] == '-' && std::all_of(reste.begin() + 1, reste.begin() + 9, [](char c) { return c >= '0' && c <= '9'; })) {
        lot.Date = std::string(reste.substr(1, 4)) + '-' + std::string(reste.substr(5, 2)) + '-' + std::string(reste.substr(7, 2));
        reste.remove_prefix(9);
    }
    if (!virement && reste.size() >= 5 && reste[0] == '-' && (reste.size() == 5 || reste[5] == '-') && Sequence(reste.substr(1, 4))) {
        lot.Sequence = std::string(reste.substr(1, 4));
        reste.remove_prefix(5);
    }
    if (reste.size() == 5 && reste[0] == '-' && (reste.substr(1) == "SANS" || CodesExternes::EstCategorie(reste.substr(1)))) {
        lot.Categorie = reste.substr(1) == "SANS" ? std::string() : std::string(reste.substr(1));
        reste = {};
    }
    if (reste.empty() && (!lot.Date.empty() || !lot.Sequence.empty() || lot.Categorie)) {
        lot.Portee = TPortee::Sequence;
    } else {
        lot.Date.clear();
        lot.Sequence.clear();
        lot.Categorie.reset();
    }
}

// Line 5 as written, or as -L wrote it.
void DetermineLaPortee(TLotConnu &lot, std::string_view ligne5, bool virement)
{
    const std::string id = En8Bits(lot.Id);
    DetermineLaPortee(lot, id, ligne5, virement);
    if (lot.Portee == TPortee::Inconnue && JeuSEPA::PremierHorsJeu(ligne5) != std::string_view::npos)
        DetermineLaPortee(lot, id, Translittere(ligne5), virement);
}

// Up to this many entries, an end-to-end id's lines are compared with each
// entry (cheaper for the usual single one); beyond, by groups and keys.
constexpr std::uint32_t ChaineCourte = 8;

// A key of the matching: the block, the amount's value ("" for any, "?" for
// no number), the IBAN ("" for any) and the end-to-end id.
std::string CleCible(std::uint32_t lot, std::string_view montant, std::string_view iban, std::string_view reference)
{
    std::string cle(reinterpret_cast<const char *>(&lot), sizeof lot);
    cle.append(montant).push_back('\0');
    cle.append(iban).push_back('\0');
    cle.append(reference);
    return cle;
}

std::string CleMontant(std::string_view montant)
{
    return MontantCanonique(montant).value_or(std::string("?"));
}
} // namespace

int Gravite(const TStatutRetour &statut)
{
    if (statut.Code.isEmpty())
        return statut.Raisons.empty() && statut.RaisonsOmises == 0 ? -1 : CodesRaison::Gravite(TCategorie::Rejetee);
    return CodesRaison::Gravite(CodesRaison::Categorie(statut.Code));
}

TCategorie CategorieTransaction(const TStatutRetour &statut)
{
    if (statut.Code.isEmpty() && (!statut.Raisons.empty() || statut.RaisonsOmises > 0))
        return TCategorie::Rejetee;
    return CodesRaison::Categorie(statut.Code);
}

bool PlusGrave(const TStatutRetour &a, const TStatutRetour &b)
{
    const int ga = Gravite(a);
    const int gb = Gravite(b);
    return ga != gb ? ga > gb : a.Code.compare(b.Code) < 0;
}

bool CombineStatut(TStatutRetour &garde, const TStatutRetour &autre, QStringList *autres)
{
    const auto note = [autres](const QString &code) {
        if (autres && !code.isEmpty() && !autres->contains(code) && autres->size() < static_cast<qsizetype>(TStatutRetour::RaisonsMaximales))
            *autres << code;
    };
    if (PlusGrave(autre, garde)) {
        note(garde.Code);
        garde = autre;
        return true;
    }
    if (autre.Code != garde.Code) {
        note(autre.Code);
        return false;
    }
    bool change = false;
    for (const TRaisonRetour &r : autre.Raisons) {
        const bool deja = std::any_of(garde.Raisons.begin(), garde.Raisons.end(), [&](const TRaisonRetour &g) {
            return g.Code == r.Code && g.Proprietaire == r.Proprietaire && g.Textes == r.Textes;
        });
        if (deja)
            continue;
        change = change || garde.Raisons.size() < TStatutRetour::RaisonsMaximales || garde.RaisonsOmises == 0;
        if (garde.Raisons.size() < TStatutRetour::RaisonsMaximales)
            garde.Raisons.push_back(r);
        else
            garde.RaisonsOmises = std::max<std::size_t>(garde.RaisonsOmises, 1); // not counted: a count would make a new status at each repetition
    }
    return change;
}

TRapprochement::TRapprochement(bool virement, std::string ligne5)
    : Virement(virement), Ligne5(std::move(ligne5))
{
}

TCategorie TRapprochement::CategorieParDefaut(std::size_t lot) const
{
    const TCategorie c = CodesRaison::Categorie(Lots[lot].Statut.Code);
    if (!Lots[lot].Statut.Code.isEmpty())
        return c == TCategorie::Partielle ? TCategorie::Acceptee : c;
    const TCategorie g = CodesRaison::Categorie(Entete.Statut.Code);
    if (Entete.Statut.Code.isEmpty())
        return TCategorie::Inconnue;
    return g == TCategorie::Partielle ? TCategorie::Acceptee : g;
}

template <typename TTable>
typename TTable::iterator TRapprochement::Cherche(TTable &table, std::string_view reference)
{
    Cle.assign(reference);
    auto trouve = table.find(Cle);
    if (trouve == table.end() && JeuSEPA::PremierHorsJeu(reference) != std::string_view::npos)
        trouve = table.find(Translittere(reference));
    return trouve;
}

void TRapprochement::Lot(const TLotRetour &lot)
{
    const auto connu = IndexLots.find(lot.OrgnlPmtInfId);
    if (connu != IndexLots.end()) {
        LotCourant = connu->second;
        TLotConnu &l = Lots[LotCourant];
        CombineStatut(l.Statut, lot.Statut, &l.AutresStatuts);
        const auto autreValeur = [&](QString &garde, const QString &autre, const QString &quoi) {
            if (garde.isEmpty())
                garde = autre;
            else if (!autre.isEmpty() && autre.trimmed() != garde.trimmed())
                throw EIncompatible(QStringLiteral("le rapport nomme deux fois le lot « %1 », avec deux %2 : %3 et %4 ; demandez à la banque un rapport corrigé")
                                        .arg(l.Id, quoi, garde, autre));
        };
        autreValeur(l.NbOfTxs, lot.OrgnlNbOfTxs, QStringLiteral("nombres de transactions"));
        autreValeur(l.CtrlSum, lot.OrgnlCtrlSum, QStringLiteral("totaux"));
    } else {
        if (Lots.size() >= UINT32_MAX)
            throw EIncompatible(QStringLiteral("le rapport nomme plus de 4 milliards de lots"));
        TLotConnu l;
        l.Id = lot.OrgnlPmtInfId;
        l.Statut = lot.Statut;
        l.NbOfTxs = lot.OrgnlNbOfTxs;
        l.CtrlSum = lot.OrgnlCtrlSum;
        DetermineLaPortee(l, Ligne5, Virement);
        LotCourant = static_cast<std::uint32_t>(Lots.size());
        IndexLots.emplace(l.Id, LotCourant);
        Lots.push_back(std::move(l));
    }
    // A file rejected (RJCT, CANC, BLCK) with a block given a better status
    // contradicts itself: as for a status given twice, the worse is kept.
    TLotConnu &l = Lots[LotCourant];
    if (!l.Statut.Code.isEmpty() && CodesRaison::Categorie(Entete.Statut.Code) == TCategorie::Rejetee && PlusGrave(Entete.Statut, l.Statut))
        CombineStatut(l.Statut, Entete.Statut, &l.AutresStatuts);
    // A block of the source that is not accepted in full says which part
    // of the file's partial acceptance was refused: the others were not.
    if (l.Portee != TPortee::Inconnue && !l.Statut.Code.isEmpty() && CodesRaison::Categorie(l.Statut.Code) != TCategorie::Acceptee)
        Detaille = true;
}

std::uint32_t TRapprochement::Interne(const TStatutRetour &s)
{
    QString cle = s.Code;
    for (const TRaisonRetour &r : s.Raisons)
        cle += QLatin1Char('\n') + r.Code + (r.Proprietaire ? QStringLiteral("\tP") : QString()) + QLatin1Char('\t') + r.Textes.join(QLatin1Char('\t'));
    cle += QStringLiteral("\n%1").arg(s.RaisonsOmises);
    const auto statut = IndexStatuts.try_emplace(cle, static_cast<std::uint32_t>(Statuts.size()));
    if (statut.second)
        Statuts.push_back(s);
    return statut.first->second;
}

void TRapprochement::Transaction(const TTransactionRetour &t)
{
    const std::uint32_t lot = LotCourant;
    Detaille = true;
    Lots[lot].Detaille = true;
    const TCategorie categorie = CategorieTransaction(t.Statut);
    const TCategorie parDefaut = CategorieParDefaut(lot);
    if (categorie == TCategorie::Acceptee && parDefaut == TCategorie::Acceptee)
        return;
    std::string reference = En8Bits(t.OrgnlEndToEndId);
    std::string montant = En8Bits(t.Montant);
    std::string iban = IbanCompact(En8Bits(Virement ? t.IbanCreancier : t.IbanDebiteur));
    // The same transaction again: one entry, the worse of its statuses.
    const auto deja = IndexEntrees.try_emplace(CleCible(lot, montant, iban, reference), static_cast<std::uint32_t>(Entrees.size()));
    if (!deja.second) {
        TEntree &e = Entrees[deja.first->second];
        TStatutRetour statut = Statuts[e.Statut];
        if (CombineStatut(statut, t.Statut, nullptr))
            e.Statut = Interne(statut);
        if (e.Fois < UINT32_MAX)
            ++e.Fois;
        return;
    }
    if (Entrees.size() >= UINT32_MAX)
        throw EIncompatible(QStringLiteral("le rapport rejette plus de 4 milliards de transactions"));
    TEntree &e = Entrees.emplace_back();
    e.Reference = std::move(reference);
    e.Montant = std::move(montant);
    e.Iban = std::move(iban);
    e.Lot = lot;
    e.Statut = Interne(t.Statut);
    const std::uint32_t index = static_cast<std::uint32_t>(Entrees.size() - 1);
    // Appended at the end of the chain, so that the report's order stays.
    TChaine &chaine = ParReference[e.Reference];
    if (chaine.Tete == UINT32_MAX)
        chaine.Tete = index;
    else
        Entrees[chaine.Queue].MemeReference = index;
    chaine.Queue = index;
    ++chaine.Nombre;
}

void TRapprochement::FinRapport()
{
    // The groups of each end-to-end id, and the amounts and IBANs asked.
    for (auto &[reference, chaine] : ParReference) {
        if (chaine.Nombre <= ChaineCourte)
            continue;
        for (std::uint32_t i = chaine.Tete; i != UINT32_MAX; i = Entrees[i].MemeReference) {
            TEntree &e = Entrees[i];
            const auto groupe = std::find_if(chaine.Groupes.begin(), chaine.Groupes.end(), [&](std::uint32_t g) { return Groupes[g].Lot == e.Lot; });
            if (groupe != chaine.Groupes.end()) {
                e.Groupe = *groupe;
            } else {
                e.Groupe = static_cast<std::uint32_t>(Groupes.size());
                Groupes.emplace_back().Lot = e.Lot;
                chaine.Groupes.push_back(e.Groupe);
            }
            const auto cible = IndexCibles.try_emplace(CleCible(e.Lot, e.Montant.empty() ? std::string() : CleMontant(e.Montant), e.Iban, reference),
                                                       static_cast<std::uint32_t>(Cibles.size()));
            if (cible.second)
                Cibles.emplace_back();
            e.Cible = cible.first->second;
        }
    }
}

void TRapprochement::Place(qsizetype numero, const TBlocLigne &bloc, std::string_view reference, std::string_view montant, std::string_view ibanEcrit)
{
    if (ParReference.empty())
        return;
    const auto trouve = Cherche(ParReference, reference);
    if (trouve == ParReference.end())
        return;
    const std::string &cleReference = trouve->first;
    const TChaine &chaine = trouve->second;
    // The line's amount and IBAN, read once, when a block of the report may
    // hold the line.
    std::string montantCanonique;
    std::string iban;
    bool lus = false;
    // One shape for both walks: each holder of the end-to-end id (an entry
    // of a short chain, a group of a long one) whose block may hold the line
    // counts it as a candidate, then keeps it where its amount and IBAN agree.
    const auto candidat = [&](std::uint32_t lot, TCandidats &candidats) {
        const TLotConnu &l = Lots[lot];
        if (l.Portee == TPortee::Sequence && !Couvre(l, bloc))
            return false;
        candidats.Ajoute(numero);
        if (!lus) {
            montantCanonique = CleMontant(montant);
            iban = IbanCompact(ibanEcrit);
            lus = true;
        }
        return true;
    };
    if (chaine.Nombre <= ChaineCourte) {
        for (std::uint32_t i = chaine.Tete; i != UINT32_MAX; i = Entrees[i].MemeReference) {
            TEntree &e = Entrees[i];
            if (candidat(e.Lot, e.Candidats) && (e.Montant.empty() || CleMontant(e.Montant) == montantCanonique) && (e.Iban.empty() || e.Iban == iban))
                e.Retenus.Ajoute(numero);
        }
        return;
    }
    for (std::uint32_t g : chaine.Groupes) {
        TGroupe &groupe = Groupes[g];
        if (!candidat(groupe.Lot, groupe.Candidats))
            continue;
        // The entries of this amount and IBAN, of any amount, of any IBAN, of any of both.
        const std::string_view montants[] = {montantCanonique, std::string_view()};
        const std::string_view ibans[] = {iban, std::string_view()};
        for (std::size_t m = 0; m < 2; ++m)
            for (std::size_t i = 0; i < (iban.empty() ? 1u : 2u); ++i) {
                const auto cible = IndexCibles.find(CleCible(groupe.Lot, montants[m], ibans[i], cleReference));
                if (cible != IndexCibles.end())
                    Cibles[cible->second].Ajoute(numero);
            }
    }
}

void TRapprochement::Resout()
{
    QStringList introuvables;
    for (TEntree &e : Entrees) {
        // An acceptance beside a worse status of its block, or under a file
        // rejected, is not kept: the line takes its block's or file's status.
        if ((!Lots[e.Lot].AutresStatuts.isEmpty() || CodesRaison::Categorie(Entete.Statut.Code) == TCategorie::Rejetee)
            && CategorieTransaction(Statuts[e.Statut]) == TCategorie::Acceptee) {
            e.Ecartee = true;
            continue;
        }
        if (e.Groupe != UINT32_MAX) {
            e.Candidats = Groupes[e.Groupe].Candidats;
            e.Retenus = Cibles[e.Cible];
        }
        const bool repetee = e.Candidats.Nombre > 1 || e.Reference == "NOTPROVIDED";
        if (e.Candidats.Nombre == 1 && !repetee)
            e.Ligne = e.Candidats.Premier;
        else if (e.Candidats.Nombre > 0 && e.Retenus.Nombre == 1)
            e.Ligne = e.Retenus.Premier;
        else if (e.Candidats.Nombre > 0) {
            e.Ambigue = true;
            // Each block once: the lines of the id look through them.
            std::vector<std::uint32_t> &lots = LotsAmbigus[e.Reference];
            if (std::find(lots.begin(), lots.end(), e.Lot) == lots.end())
                lots.push_back(e.Lot);
        } else
            introuvables << Texte(e.Reference);
    }
    if (!introuvables.isEmpty()) {
        const qsizetype n = introuvables.size();
        if (n > 10) {
            introuvables = introuvables.mid(0, 10);
            introuvables << QStringLiteral("...");
        }
        throw EIncompatible(QStringLiteral("%1 transaction(s) du rapport introuvable(s) dans le fichier source : %2").arg(n).arg(introuvables.join(QStringLiteral(", "))));
    }
}

TCategorie TRapprochement::CategorieDeLaLigne(const TBlocLigne &bloc, const TStatutRetour **statut, QString *origine) const
{
    // A partial acceptance with no transaction below it says nothing of which
    // were rejected: the line stays "Partielle", told "indéterminée".
    for (const TLotConnu &lot : Lots) {
        if (!Couvre(lot, bloc) || lot.Statut.Code.isEmpty())
            continue;
        *statut = &lot.Statut;
        *origine = QStringLiteral(" avec le lot %1").arg(lot.Id);
        const TCategorie c = CodesRaison::Categorie(lot.Statut.Code);
        return c == TCategorie::Partielle && lot.Detaille ? TCategorie::Acceptee : c;
    }
    *statut = &Entete.Statut;
    *origine = QStringLiteral(" avec le fichier");
    if (Entete.Statut.Code.isEmpty())
        return TCategorie::Inconnue;
    const TCategorie c = CodesRaison::Categorie(Entete.Statut.Code);
    return c == TCategorie::Partielle && Detaille ? TCategorie::Acceptee : c;
}

bool TRapprochement::LigneAmbigue(std::string_view reference, const TBlocLigne &bloc)
{
    if (LotsAmbigus.empty())
        return false;
    const auto trouve = Cherche(LotsAmbigus, reference);
    if (trouve == LotsAmbigus.end())
        return false;
    for (std::uint32_t l : trouve->second)
        if (!(Lots[l].Portee == TPortee::Sequence && !Couvre(Lots[l], bloc)))
            return true;
    return false;
}
