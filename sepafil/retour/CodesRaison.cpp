#include "CodesRaison.h"

#include <array>

namespace
{
struct TCode {
    const char *Code;
    const char *Libelle;
};

struct TStatut {
    const char *Code;
    CodesRaison::TCategorie Categorie;
    const char *Libelle;
};

using CodesRaison::TCategorie;

// ISO 20022 TransactionGroupStatus3Code (2009) and the external payment group
// and transaction status lists (2019).
constexpr std::array Statuts{
    TStatut{"ACCP", TCategorie::Acceptee, "accepté (contrôles du profil du client passés)"},
    TStatut{"ACTC", TCategorie::Acceptee, "accepté (contrôles techniques passés)"},
    TStatut{"ACSP", TCategorie::Acceptee, "accepté, règlement en cours"},
    TStatut{"ACSC", TCategorie::Acceptee, "accepté, règlement effectué"},
    TStatut{"ACCC", TCategorie::Acceptee, "accepté, crédit effectué"},
    TStatut{"ACWC", TCategorie::Acceptee, "accepté avec modification"},
    TStatut{"ACWP", TCategorie::Acceptee, "accepté sans comptabilisation"},
    TStatut{"ACFC", TCategorie::Acceptee, "accepté, provision vérifiée"},
    TStatut{"ACPD", TCategorie::Acceptee, "accepté, compensation effectuée"},
    TStatut{"ACIS", TCategorie::Acceptee, "accepté, chèque émis"},
    TStatut{"PART", TCategorie::Partielle, "partiellement accepté"},
    // 2019: technically correct, but some authorisations are still missing:
    // nothing is executed yet, whatever level it is given at.
    TStatut{"PATC", TCategorie::EnAttente, "en attente d'autorisations (contrôles techniques passés)"},
    TStatut{"PDNG", TCategorie::EnAttente, "en attente"},
    TStatut{"RCVD", TCategorie::EnAttente, "reçu, pas encore traité"},
    TStatut{"PRES", TCategorie::EnAttente, "présenté au débiteur, en attente"},
    TStatut{"CPUC", TCategorie::EnAttente, "paiement en espèces pas encore retiré"},
    TStatut{"RJCT", TCategorie::Rejetee, "rejeté"},
    // 2019 only: cancelled at the customer's request, blocked (sanctions,
    // an account frozen); the payment is not executed.
    TStatut{"CANC", TCategorie::Rejetee, "annulé"},
    TStatut{"BLCK", TCategorie::Rejetee, "bloqué"},
};

// ISO 20022 ExternalStatusReason1Code: the reasons that the SEPA credit
// transfer and direct debit rulebooks (R-transactions) and the banks'
// customer-to-bank guides give in a status report.
constexpr std::array Raisons{
    TCode{"AC01", "numéro de compte (IBAN) incorrect"},
    TCode{"AC02", "numéro de compte du débiteur invalide"},
    TCode{"AC03", "numéro de compte du créancier invalide"},
    TCode{"AC04", "compte clôturé"},
    TCode{"AC05", "compte du débiteur clôturé"},
    TCode{"AC06", "compte bloqué"},
    TCode{"AC07", "compte du créancier clôturé"},
    TCode{"AC09", "devise du compte invalide"},
    TCode{"AC13", "type de compte du débiteur invalide (compte de particulier pour un prélèvement interentreprises)"},
    TCode{"AG01", "opération interdite sur ce compte"},
    TCode{"AG02", "code d'opération bancaire invalide"},
    TCode{"AG03", "opération non prise en charge"},
    TCode{"AM01", "montant nul"},
    TCode{"AM02", "montant non autorisé"},
    TCode{"AM03", "devise non autorisée"},
    TCode{"AM04", "provision insuffisante"},
    TCode{"AM05", "opération en double"},
    TCode{"AM06", "montant trop faible"},
    TCode{"AM07", "montant bloqué (embargo)"},
    TCode{"AM09", "montant erroné"},
    TCode{"AM10", "somme de contrôle fausse"},
    TCode{"AM18", "nombre de transactions faux"},
    TCode{"BE01", "nom du client incohérent avec le compte"},
    TCode{"BE04", "adresse du créancier manquante"},
    TCode{"BE05", "émetteur non reconnu"},
    TCode{"BE06", "client inconnu de la banque"},
    TCode{"BE07", "adresse du débiteur manquante"},
    TCode{"BE16", "identifiant du débiteur invalide"},
    TCode{"BE17", "identifiant du créancier invalide"},
    TCode{"CNOR", "banque du créancier non adhérente au système de paiement"},
    TCode{"CUST", "refusé à la demande du client"},
    TCode{"DNOR", "banque du débiteur non adhérente au système de paiement"},
    TCode{"DT01", "date invalide"},
    TCode{"DUPL", "paiement en double"},
    TCode{"ED05", "échec du règlement"},
    TCode{"FF01", "format de fichier invalide"},
    TCode{"FF02", "erreur de syntaxe"},
    TCode{"FF03", "informations sur le type de paiement invalides"},
    TCode{"FF04", "code de niveau de service invalide"},
    TCode{"FF05", "code d'instrument local invalide (CORE, B2B)"},
    TCode{"FF06", "code de catégorie de paiement invalide"},
    TCode{"FF07", "code de motif du paiement invalide"},
    TCode{"FOCR", "à la suite d'une demande d'annulation"},
    TCode{"MD01", "pas de mandat"},
    TCode{"MD02", "information obligatoire du mandat manquante ou fausse"},
    TCode{"MD05", "prélèvement pas encore exigible"},
    TCode{"MD06", "remboursement demandé par le débiteur"},
    TCode{"MD07", "titulaire du compte décédé"},
    TCode{"MS02", "refusé par le client (motif non précisé)"},
    TCode{"MS03", "refusé par la banque (motif non précisé)"},
    TCode{"NARR", "voir l'information complémentaire"},
    TCode{"RC01", "identifiant de banque (BIC) incorrect"},
    TCode{"RC03", "identifiant de la banque du débiteur invalide"},
    TCode{"RC04", "identifiant de la banque du créancier invalide"},
    TCode{"RR01", "compte ou identifiant du débiteur manquant (raison réglementaire)"},
    TCode{"RR02", "nom ou adresse du débiteur manquant (raison réglementaire)"},
    TCode{"RR03", "nom ou adresse du créancier manquant (raison réglementaire)"},
    TCode{"RR04", "raison réglementaire"},
    TCode{"SL01", "service particulier de la banque du débiteur (filtre, liste d'opposition)"},
    TCode{"SL11", "créancier absent de la liste des créanciers autorisés par le débiteur"},
    TCode{"SL12", "créancier sur la liste des créanciers refusés par le débiteur"},
    TCode{"SL13", "nombre maximal de prélèvements fixé par le débiteur dépassé"},
    TCode{"SL14", "montant maximal de prélèvement fixé par le débiteur dépassé"},
    TCode{"TM01", "reçu après l'heure limite"},
};

template <typename Table>
auto Cherche(const Table &table, QStringView code) -> const typename Table::value_type *
{
    for (const auto &ligne : table)
        if (code == QLatin1StringView(ligne.Code))
            return &ligne;
    return nullptr;
}
} // namespace

namespace CodesRaison
{
TCategorie Categorie(QStringView statut)
{
    const TStatut *s = Cherche(Statuts, statut);
    return s ? s->Categorie : TCategorie::Inconnue;
}

bool Connu(QStringView statut)
{
    return Cherche(Statuts, statut) != nullptr;
}

int Gravite(TCategorie categorie)
{
    switch (categorie) {
    case TCategorie::Acceptee:
        return 0;
    case TCategorie::EnAttente:
        return 1;
    case TCategorie::Partielle:
        return 2;
    case TCategorie::Rejetee:
        return 3;
    case TCategorie::Inconnue:
        break;
    }
    return -1;
}

QString Pire(const QString &a, const QString &b)
{
    const int ga = Gravite(Categorie(a));
    const int gb = Gravite(Categorie(b));
    if (ga != gb)
        return ga > gb ? a : b;
    return a.compare(b) <= 0 ? a : b;
}

QString LibelleTransaction(QStringView statut)
{
    if (statut == u"CANC")
        return QStringLiteral("annulée (CANC)");
    if (statut == u"BLCK")
        return QStringLiteral("bloquée (BLCK)");
    return QString();
}

QString LibelleStatut(QStringView statut)
{
    const TStatut *s = Cherche(Statuts, statut);
    return s ? QString::fromUtf8(s->Libelle) : QString();
}

QString LibelleRaison(QStringView code)
{
    const TCode *c = Cherche(Raisons, code);
    return c ? QString::fromUtf8(c->Libelle) : QString();
}
} // namespace CodesRaison
