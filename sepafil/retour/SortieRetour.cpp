#include "SortieRetour.h"

#include "Affichage.h"
#include "Csv.h"
#include "Encodage.h"

#include <fcntl.h>
#include <unistd.h>

using CodesRaison::TCategorie;

namespace
{
// A text of the report on one line of the terminal: line breaks, tabs and
// the other controls (XML lets some through) as blanks.
QString SurUneLigne(QString texte)
{
    for (QChar &c : texte)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            c = QLatin1Char(' ');
    return texte;
}

} // namespace

QString ListeLignes(const std::vector<qsizetype> &lignes, std::uint32_t nombre)
{
    QStringList l;
    for (qsizetype n : lignes)
        l << QString::number(n);
    QString texte = l.join(QStringLiteral(", "));
    if (nombre > lignes.size())
        texte += QStringLiteral(" et %1 autre(s)").arg(nombre - lignes.size());
    return texte;
}

QString LibelleCategorie(TCategorie categorie)
{
    switch (categorie) {
    case TCategorie::Acceptee:
        return QStringLiteral("acceptée");
    case TCategorie::Rejetee:
        return QStringLiteral("rejetée");
    case TCategorie::EnAttente:
        return QStringLiteral("en attente");
    case TCategorie::Partielle:
        return QStringLiteral("partiellement acceptée");
    case TCategorie::Inconnue:
        break;
    }
    return QStringLiteral("statut inconnu");
}

// "rejeté (RJCT)", or the code alone when the list does not hold it.
QString Statut(const QString &code)
{
    if (code.isEmpty())
        return QStringLiteral("pas de statut donné");
    const QString libelle = CodesRaison::LibelleStatut(code);
    return libelle.isEmpty() ? QStringLiteral("statut « %1 »").arg(code) : QStringLiteral("%1 (%2)").arg(libelle, code);
}

// The reasons of a status: their codes and their wordings.
QStringList Codes(const TStatutRetour &statut)
{
    QStringList codes;
    for (const TRaisonRetour &r : statut.Raisons)
        codes << r.Code;
    return codes;
}

QString Motifs(const TStatutRetour &statut)
{
    QStringList motifs;
    for (const TRaisonRetour &r : statut.Raisons) {
        if (r.Proprietaire) {
            motifs << QStringLiteral("%1 (code propre à la banque)").arg(r.Code);
            continue;
        }
        const QString libelle = CodesRaison::LibelleRaison(r.Code);
        motifs << (libelle.isEmpty() ? r.Code : QStringLiteral("%1 %2").arg(r.Code, libelle));
    }
    if (statut.RaisonsOmises > 0)
        motifs << QStringLiteral("%1 autre(s) raison(s)").arg(statut.RaisonsOmises);
    return motifs.join(QStringLiteral(" ; "));
}

QString Informations(const TStatutRetour &statut)
{
    QStringList textes;
    for (const TRaisonRetour &r : statut.Raisons)
        for (const QString &t : r.Textes)
            textes << t.trimmed();
    textes.removeAll(QString());
    return textes.join(QStringLiteral(" / "));
}

TTableauRetour::TTableauRetour(IAffichage &affichage, bool csv)
    : Affichage(affichage), Csv(csv)
{
}

TTableauRetour::~TTableauRetour()
{
    Vide();
}

void TTableauRetour::Ligne(const QString &ligne)
{
    Tampon += ligne;
    Tampon += QLatin1Char('\n');
    if (Tampon.size() >= 1 << 16)
        Vide();
}

void TTableauRetour::Vide()
{
    if (!Tampon.isEmpty())
        Affichage.EcritSortie(Tampon);
    Tampon.clear();
}

void TTableauRetour::Message(const QString &ligne)
{
    // With --csv, standard output is for the spreadsheet only.
    if (Csv)
        Affichage.EcritSortieErreur(SurUneLigne(ligne));
    else
        Ligne(SurUneLigne(ligne));
}

void TTableauRetour::EnTete(const TEnteteRetour &entete, const std::vector<TLotConnu> &lots, const QString &source, bool virement)
{
    Message(QStringLiteral("Rapport de la banque %1 du %2 (%3)").arg(entete.MsgId, entete.CreDtTm, entete.Version));
    QString origine = QStringLiteral("Répond au message %1").arg(entete.OrgnlMsgId);
    if (!entete.OrgnlMsgNmId.isEmpty())
        origine += QStringLiteral(" (%1)").arg(entete.OrgnlMsgNmId);
    if (!entete.OrgnlCreDtTm.isEmpty())
        origine += QStringLiteral(" du %1").arg(entete.OrgnlCreDtTm);
    Message(origine + QStringLiteral(", fichier source %1 (%2)").arg(source, virement ? QStringLiteral("virements") : QStringLiteral("prélèvements")));
    const auto raisons = [](const TStatutRetour &s) {
        QString t;
        const QString motifs = Motifs(s);
        if (!motifs.isEmpty())
            t += QStringLiteral(" : ") + motifs;
        const QString info = Informations(s);
        if (!info.isEmpty())
            t += QStringLiteral(" « %1 »").arg(info);
        return t;
    };
    Message(QStringLiteral("Fichier : %1%2").arg(Statut(entete.Statut.Code), raisons(entete.Statut)));
    for (const TLotConnu &lot : lots) {
        QString portee;
        if (lot.Portee == TPortee::Sequence && lot.Date.empty() && !lot.Categorie)
            portee = QStringLiteral(" (prélèvements %1)").arg(QString::fromLatin1(lot.Sequence));
        else if (lot.Portee == TPortee::Sequence && lot.Date.empty())
            portee = QStringLiteral(" (%1%2, catégorie %3)")
                         .arg(virement ? QStringLiteral("virements") : QStringLiteral("prélèvements"))
                         .arg(lot.Sequence.empty() ? QString() : QStringLiteral(" ") + QString::fromLatin1(lot.Sequence))
                         .arg(lot.Categorie->empty() ? QStringLiteral("aucune") : QString::fromLatin1(*lot.Categorie));
        else if (lot.Portee == TPortee::Sequence)
            portee = QStringLiteral(" (%1 du %2%3)")
                         .arg(virement ? QStringLiteral("virements") : QStringLiteral("prélèvements"), QString::fromLatin1(lot.Date))
                         .arg(lot.Sequence.empty() ? QString() : QStringLiteral(" ") + QString::fromLatin1(lot.Sequence));
        else if (lot.Portee == TPortee::Inconnue)
            portee = QStringLiteral(" (lot que le fichier source ne nomme pas)");
        QString autres;
        if (!lot.AutresStatuts.isEmpty())
            autres = QStringLiteral(" (le rapport lui donne aussi %1 : le statut le plus défavorable est retenu)").arg(lot.AutresStatuts.join(QStringLiteral(", ")));
        Message(QStringLiteral("Lot %1%2 : %3%4%5").arg(lot.Id, portee, Statut(lot.Statut.Code), raisons(lot.Statut), autres));
    }
    if (Csv) {
        Ligne(QStringLiteral("ligne;reference;nom;montant;iban;statut;code;motif;information"));
    } else {
        Ligne(QString());
        Ligne(QStringLiteral("Transactions rejetées ou en attente :"));
        Ligne(QStringLiteral("ligne | référence | nom | montant | IBAN | statut | motif | information de la banque"));
    }
}

void TTableauRetour::Rangee(const TRangee &r)
{
    if (Csv) {
        // Every cell, the bank's texts as the source's (a debtor's name comes
        // from a customer's form): none that a spreadsheet would run.
        QStringList champs{r.Ligne, r.Reference, r.Nom, r.Montant, r.Iban, r.Statut, r.Codes.join(QLatin1Char(' ')), r.Motifs, r.Information};
        for (QString &c : champs) {
            const bool controle = !c.isEmpty() && (c.front() == QLatin1Char('\t') || c.front() == QLatin1Char('\r'));
            c = SurUneLigne(c);
            c = controle ? Csv::Champ(QLatin1Char('\'') + c) : Csv::CelluleSure(c);
        }
        Ligne(champs.join(QLatin1Char(';')));
        return;
    }
    Ligne(SurUneLigne(QStringList{r.Ligne, r.Reference, r.Nom, r.Montant, r.Iban, r.Statut, r.Motifs, r.Information}.join(QStringLiteral(" | "))));
}

void TTableauRetour::Bilan(const TComptes &c)
{
    if (Csv)
        Vide();
    else
        Ligne(QString());
    const auto ligne = [this](const QString &quoi, const TCompte &compte) {
        Message(QStringLiteral("  %1 : %2 transaction(s), %3 EUR").arg(quoi).arg(compte.Nombre).arg(QString::fromLatin1(compte.Somme.Format000())));
    };
    Message(QStringLiteral("Totaux :"));
    ligne(QStringLiteral("acceptées"), c.Acceptees);
    ligne(QStringLiteral("rejetées"), c.Rejetees);
    if (c.EnAttente.Nombre > 0)
        ligne(QStringLiteral("en attente"), c.EnAttente);
    if (c.Indeterminees.Nombre > 0)
        ligne(QStringLiteral("indéterminées (correspondance ambiguë)"), c.Indeterminees);
    if (c.SansDetail.Nombre > 0)
        ligne(QStringLiteral("indéterminées (acceptation partielle que le rapport ne détaille pas)"), c.SansDetail);
    if (c.SansStatut.Nombre > 0)
        ligne(QStringLiteral("sans statut dans le rapport"), c.SansStatut);
    ligne(QStringLiteral("fichier source"), c.Total);
}

TFormeSource FormeSource(const QByteArray &nom)
{
    TFormeSource forme;
    const int fd = ::open(nom.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return forme;
    char tampon[1 << 16];
    const ssize_t n = ::read(fd, tampon, sizeof tampon);
    ::close(fd);
    if (n <= 0)
        return forme;
    const std::string_view debut(tampon, static_cast<std::size_t>(n));
    const Encodage::TMarque marque = Encodage::Marque(debut);
    if (marque.Taille > 0)
        forme.Utf8 = true;
    const bool utf16 = marque.Encodage == Encodage::TEncodage::Utf16LE || marque.Encodage == Encodage::TEncodage::Utf16BE;
    if (!utf16) {
        const std::size_t fin = debut.find_first_of("\r\n");
        if (fin != std::string_view::npos)
            forme.FinDeLigne = debut[fin] == '\n' ? "\n" : (fin + 1 < debut.size() && debut[fin + 1] == '\n' ? "\r\n" : "\r");
    }
    return forme;
}
