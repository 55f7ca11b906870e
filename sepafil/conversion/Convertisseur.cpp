#include "Convertisseur.h"

#include "Affichage.h"
#include "BlocsPaiement.h"
#include "ChampsNommes.h"
#include "CodesExternes.h"
#include "Commutateurs.h"
#include "Correspondance.h"
#include "DateHeure.h"
#include "Erreur.h"
#include "FormatSource.h"
#include "LigneTransaction.h"
#include "Montants.h"
#include "RapprochementRetour.h"
#include "ReglesSEPA.h"
#include "_SEPA.h"
#include "Verification.h"

#include <QFile>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace
{
const QString ChangementSource = QStringLiteral("le fichier source a changé pendant la conversion");

// What the first pass counts and sums, per sequence type (a transfer has one
// block, counted as RCUR).
struct TTotaux {
    std::array<qsizetype, NombreSequences> Nombres{};
    std::array<TSommeDecimale, NombreSequences> Sommes;
    TSommeDecimale Total;
    qsizetype Nombre = 0;

    // The counts and sums per sequence type, and the whole, from the blocks.
    void Somme(const TPlanBlocs &plan)
    {
        for (const TBlocPaiement *b : plan.Blocs()) {
            const auto k = static_cast<std::size_t>(b->Sequence);
            Nombres[k] += b->Nombre;
            Sommes[k].Ajoute(b->Somme);
        }
        for (const TSommeDecimale &parSequence : Sommes)
            Total.Ajoute(parSequence);
    }

    std::vector<TSequence> Presentes() const
    {
        std::vector<TSequence> presentes;
        for (std::size_t k = 0; k < NombreSequences; ++k)
            if (Nombres[k] > 0)
                presentes.push_back(static_cast<TSequence>(k));
        return presentes;
    }
};

// What the summary tells beyond the totals: the blocks when they are
// several dates, the file-wide switches, the purposes.
struct TResumeBlocs {
    const TPlanBlocs *Plan = nullptr;
    std::string_view Lot;
    bool Instantane = false;
    bool Slev = false;
    std::optional<bool> Comptabilisation;
    // Transactions per code of CodesExternes' lists, in their order.
    std::vector<qsizetype> Objets = std::vector<qsizetype>(static_cast<std::size_t>(CodesExternes::NombreObjets()));
    std::vector<qsizetype> Categories = std::vector<qsizetype>(static_cast<std::size_t>(CodesExternes::NombreCategories()));
};

// "SALA (3), SUPP (1)"; empty when no code was given.
QString Codes(const std::vector<qsizetype> &nombres, std::string_view (*code)(int))
{
    QStringList liste;
    for (std::size_t k = 0; k < nombres.size(); ++k)
        if (nombres[k] > 0)
            liste << QStringLiteral("%1 (%2)").arg(Texte(code(static_cast<int>(k)))).arg(nombres[k]);
    return liste.join(QStringLiteral(", "));
}

// The summary of --verifie, and of the window after a conversion.
QString Resume(const TDescriptionFichier &d, int version, bool b2b, const TTotaux &totaux, std::string_view date, const TResumeBlocs &plus)
{
    QString texte;
    if (d.Virement())
        texte = QStringLiteral("Virements SEPA, version %1 (%2)\n").arg(version).arg(version == 2019 ? QStringLiteral("pain.001.001.09") : QStringLiteral("pain.001.001.03"));
    else
        texte = QStringLiteral("Prélèvements SEPA %1, version %2 (%3)\n")
                    .arg(b2b ? QStringLiteral("interentreprises (B2B)") : QStringLiteral("de base (CORE)"))
                    .arg(version)
                    .arg(version == 2019 ? QStringLiteral("pain.008.001.08") : QStringLiteral("pain.008.001.02"));
    texte += QStringLiteral("%1 transaction(s), montant total %2 EUR\n").arg(totaux.Nombre).arg(QString::fromLatin1(totaux.Total.Format000()));
    if (plus.Instantane)
        texte += QStringLiteral("Virements instantanés (INST)\n");
    if (plus.Slev)
        texte += QStringLiteral("Frais partagés selon les règles du schéma (SLEV) dans chaque bloc\n");
    if (plus.Comptabilisation)
        texte += QStringLiteral("Comptabilisation par lot : %1\n").arg(*plus.Comptabilisation ? QStringLiteral("oui (true)") : QStringLiteral("non (false)"));
    if (const QString objets = Codes(plus.Objets, CodesExternes::Objet); !objets.isEmpty())
        texte += QStringLiteral("Objets (OBJET) : %1\n").arg(objets);
    if (const QString categories = Codes(plus.Categories, CodesExternes::Categorie); !categories.isEmpty())
        texte += QStringLiteral("Catégories (CATEGORIE) : %1\n").arg(categories);
    if (plus.Plan && (plus.Plan->PlusieursDates() || plus.Plan->PlusieursCategories())) {
        texte += QStringLiteral("Blocs de paiement :\n");
        for (const TBlocPaiement *b : plus.Plan->Blocs())
            texte += QStringLiteral("  %1 : %2%3%4, %5 transaction(s), %6 EUR\n")
                         .arg(Texte(std::string_view(plus.Plan->Identifiant(plus.Lot, *b).constData())))
                         .arg(Texte(b->Date))
                         .arg(d.Virement() ? QString() : QStringLiteral(" ") + QString::fromLatin1(CodeSequence(b->Sequence)))
                         .arg(b->Categorie.empty() ? QString() : QStringLiteral(", catégorie ") + Texte(b->Categorie))
                         .arg(b->Nombre)
                         .arg(QString::fromLatin1(b->Somme.Format000()));
        return texte;
    }
    texte += (d.Virement() ? QStringLiteral("Date d'exécution demandée : %1\n") : QStringLiteral("Date d'encaissement demandée : %1\n")).arg(Texte(date));
    if (!d.Virement())
        for (TSequence s : totaux.Presentes()) {
            const auto k = static_cast<std::size_t>(s);
            texte += QStringLiteral("  %1 : %2 transaction(s), %3 EUR\n")
                         .arg(QString::fromLatin1(CodeSequence(s)))
                         .arg(totaux.Nombres[k])
                         .arg(QString::fromLatin1(totaux.Sommes[k].Format000()));
        }
    return texte;
}

// What the reading of the source tells of its encoding.
void AvertissementsDeLecture(const TListeSource &source, TRapport &rapport)
{
    if (source.Utf8SansMarque())
        rapport.Avertissement(QStringLiteral("le fichier source, sans marque d'ordre des octets (BOM), est en UTF-8 : il est lu en UTF-8 "
                                             "(enregistrez-le en « UTF-8 avec BOM » pour que ce soit sûr)"));
    if (source.SuitesUtf8() > 0)
        rapport.Avertissement(QStringLiteral("le fichier source, lu en Windows-1252, contient %1 lettre(s) écrite(s) en UTF-8 (« Ã© » pour « é ») : "
                                             "il mêle deux codages ; enregistrez-le tout entier en UTF-8 ou en Windows-1252")
                                  .arg(source.SuitesUtf8()));
    if (source.Remplaces() > 0)
        rapport.Avertissement(QStringLiteral("%1 caractère(s) sans équivalent en Windows-1252 : les lettres ramenées à leur lettre de base "
                                             "(Ł en L, ř en r), les autres remplacés par « ? »")
                                  .arg(source.Remplaces()));
}
} // namespace

TConvertisseur::TConvertisseur(IAffichage &affichage)
    : Affichage(affichage)
{
}

void TConvertisseur::EcritRapport(const QString &ligne)
{
    if (Parametres.Verification)
        Affichage.EcritSortie(ligne + QLatin1Char('\n'));
    else
        Affichage.EcritSortieErreur(ligne);
}

void TConvertisseur::SignaleErreur(const QString &texte)
{
    if (Parametres.Mode_Dialogue) {
        Affichage.AfficheErreur(texte);
        return;
    }
    // A silent run has no window: its script reads the reason here.
    for (const QString &ligne : texte.split(QLatin1Char('\r')))
        EcritRapport(ligne);
}

void TConvertisseur::SignaleInformation(const QString &texte)
{
    if (Parametres.Mode_Dialogue) {
        Affichage.AfficheInformation(texte);
        return;
    }
    for (const QString &ligne : texte.split(QLatin1Char('\r')))
        Affichage.EcritSortieErreur(ligne);
}

// A failure with its place in the source: on one line in a silent run
// ("ligne 12, montant : ..."), the place on a line of its own in the window.
void TConvertisseur::SignaleEchec(const QString &prefixe, const std::exception &e)
{
    if (const auto *source = dynamic_cast<const EErreurSource *>(&e)) {
        if (Parametres.Mode_Dialogue)
            Affichage.AfficheErreur(prefixe + source->Motif + QLatin1Char('\r') + source->Position);
        else
            EcritRapport(prefixe + source->Message);
        return;
    }
    SignaleErreur(prefixe + MessageDe(e));
}

bool TConvertisseur::InitOK(const QByteArrayList &parametres)
{
    try {
        const Commutateurs::TLecture lecture = Commutateurs::Lit(parametres, Parametres);
        const auto refuse = [this](const QString &texte) {
            // Told on standard error in every mode, and in the window too in dialog mode.
            for (const QString &ligne : texte.split(QLatin1Char('\r')))
                Affichage.EcritSortieErreur(ligne);
            if (Parametres.Mode_Dialogue)
                Affichage.AfficheErreur(texte);
            return false;
        };
        switch (lecture.Refus) {
        case Commutateurs::TRefus::Aucun:
            return true;
        case Commutateurs::TRefus::Vide:
            return false;
        case Commutateurs::TRefus::Inconnu:
            refuse(lecture.Texte);
            for (const QString &ligne : Commutateurs::TexteAide().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                Affichage.EcritSortieErreur(ligne);
            return false;
        case Commutateurs::TRefus::Faux:
            return refuse(lecture.Texte);
        case Commutateurs::TRefus::Manquant:
            SignaleInformation(lecture.Texte);
            return false;
        }
        return false;
    } catch (const std::exception &e) {
        // Shown in a window whatever the mode (the display layer falls back
        // to standard error where no window can appear).
        Affichage.AfficheErreur(QStringLiteral("Une exception est survenue dans la fonction [TFFichePrincipale.IniuOk] -> ") + MessageDe(e));
        return false;
    }
}

bool TConvertisseur::Run()
{
    const QString prefixe = QStringLiteral("Une exception est survenue dans la fonction [TFFichePrincipale.Run] -> ");
    bool virement = false;
    try {
        ListeSource.Ouvre(Parametres.FichierSource);
        struct stat cible {};
        if (!Parametres.Verification && ::stat(Parametres.FichierCible.constData(), &cible) == 0) {
            if (ListeSource.MemeFichier(cible.st_dev, cible.st_ino))
                throw EErreur(QStringLiteral("Le fichier cible \"%1\" est le fichier source : il serait écrasé").arg(QFile::decodeName(Parametres.FichierCible)));
            if (!S_ISREG(cible.st_mode))
                throw EErreur(QStringLiteral("Le fichier cible \"%1\" existe et n'est pas un fichier ordinaire (un périphérique, un tube, un dossier) : "
                                             "il ne sera pas remplacé")
                                  .arg(QFile::decodeName(Parametres.FichierCible)));
        }
        std::string_view premiere;
        if (!ListeSource.Suivante(premiere)) {
            SignaleErreur(QStringLiteral("Le fichier source est vide ou n'existe pas !"));
            return false;
        }
        virement = EstVirement(premiere);
    } catch (const std::exception &e) {
        SignaleEchec(prefixe, e);
        return false;
    }
    BilanEcrit.clear();
    const bool resultat = virement ? Virement() : Prelevement();
    if (Parametres.Mode_Dialogue) {
        // After a conversion, what was written.
        QString texte = QStringLiteral("Traitement terminé.");
        if (resultat)
            texte += QStringLiteral("\r\r") + QString(BilanEcrit).replace(QLatin1Char('\n'), QLatin1Char('\r'));
        Affichage.AfficheInformation(texte);
    }
    return resultat;
}

bool TConvertisseur::Virement()
{
    return Convertit(DescriptionVirement());
}

bool TConvertisseur::Prelevement()
{
    return Convertit(DescriptionPrelevement());
}

bool TConvertisseur::Convertit(const TDescriptionFichier &d)
{
    using D = TDescriptionFichier;
    TRapport rapport([this](const QString &ligne) { EcritRapport(ligne); });
    try {
        if (const std::optional<QString> refus = Commutateurs::Inapplicable(Parametres, d.Virement()))
            throw EErreur(*refus);
        TQZR_SEPA message(d.Mode);
        message.Version = Parametres.Version;
        TOptionsControle options;
        options.Version = Parametres.Version;
        options.Translitteration = Parametres.Translitteration;
        options.Forcer = Parametres.Forcer;
        options.Adresse = Parametres.Adresse;
        TVerification verification(d, options, rapport);
        verification.TailleSource(ListeSource.Taille());

        // The header lines, kept for the whole conversion.
        std::vector<TTexte8> entete;
        std::string stockage;
        std::string_view ligne;
        for (std::size_t i = 0; i < d.Entete.size(); ++i) {
            const qsizetype numero = static_cast<qsizetype>(i) + 2;
            if (!ListeSource.Suivante(ligne))
                throw EErreurSource(Position(numero, d.Entete[i]), QStringLiteral("ligne absente : le fichier s'arrête à la ligne %1, l'en-tête en a %2 (une valeur "
                                                                                  "par ligne) avant les transactions ; complétez l'en-tête")
                                                                       .arg(numero - 1)
                                                                       .arg(d.Entete.size() + 1));
            const std::string_view valeur = verification.Entete(i, ligne, stockage);
            entete.push_back(message.Garde(QByteArray(valeur.data(), static_cast<qsizetype>(valeur.size()))));
            rapport.FinDeLigne();
        }
        // Line 6 serves only the lines without DATE=: a past one is no fault
        // when every line has its own. Looked at only for a past line 6.
        bool dateInutile = false;
        if (const std::optional<ReglesSEPA::TJour> jour = ReglesSEPA::Jour(entete[D::EnteteDate]);
            jour && *jour < QDate(1970, 1, 1).daysTo(Horloge::Maintenant().date())) {
            std::vector<std::string_view> champs;
            while (ListeSource.Suivante(ligne)) {
                if (LigneVide(ligne))
                    continue;
                DecoupeChamps(ligne, champs);
                dateInutile = !ChampsNommes::ValeurDeLaLigne(champs, d, ChampsNommes::TCle::Date).empty();
                if (!dateInutile)
                    break;
            }
            ListeSource.Rembobine();
            for (std::size_t i = 0; i <= d.Entete.size(); ++i)
                if (!ListeSource.Suivante(ligne))
                    throw EErreur(ChangementSource);
        }
        verification.FinEntete(dateInutile);

        // First pass: every transaction line checked, the amounts summed per
        // block (its date and its sequence type).
        TTotaux totaux;
        TPlanBlocs plan;
        TResumeBlocs plus{&plan, entete[D::EnteteIdentifiantLot], Parametres.Instantane, Parametres.Slev, Parametres.Lot};
        ChampsNommes::TContexte contexte;
        contexte.Version = Parametres.Version;
        contexte.Forcer = Parametres.Forcer;
        contexte.Translitteration = Parametres.Translitteration;
        contexte.JourCreation = ReglesSEPA::Jour(entete[D::EnteteCreation]);
        if (contexte.JourCreation)
            contexte.PremierJourOuvre = ReglesSEPA::JourOuvreSuivant(*contexte.JourCreation);
        contexte.Aujourdhui = QDate(1970, 1, 1).daysTo(Horloge::Maintenant().date());
        if (!d.Virement())
            contexte.IdentifiantCreancier = entete[D::EnteteCreancier];
        TLigneTransaction l;
        QStringList problemes;
        while (ListeSource.Suivante(ligne)) {
            const qsizetype numero = ListeSource.Numero();
            if (LigneVide(ligne)) {
                rapport.Avertissement(QStringLiteral("ligne %1 : ligne vide ignorée").arg(numero));
                rapport.FinDeLigne();
                continue;
            }
            l.Lit(ligne, numero, d, entete[D::EnteteDate], &problemes);
            // The amount summed into its block first.
            const TBlocDeLigne blocDeLigne = l.Bloc();
            const auto ajoute = [&](std::string_view montant) { plan.Ajoute(blocDeLigne, l.Sequence.value_or(TSequence::RCUR), montant); };
            std::optional<QString> illisible;
            try {
                ajoute(l.Champs[D::Montant]);
            } catch (const EErreur &e) {
                // No number ("1,50"): its line counts in its block for
                // nothing, the checks below tell why with the others.
                illisible = e.Message;
                ajoute("0");
            }
            const std::size_t erreurs = rapport.Erreurs();
            const TSequence sequence = verification.Transaction(numero, l.Champs, l.Sequence, blocDeLigne, l.DateDeLaLigne());
            if (illisible && rapport.Erreurs() == erreurs)
                throw EErreurSource(Position(numero, d.Champs[D::Montant]), *illisible);
            for (const QString &probleme : std::as_const(problemes))
                rapport.Erreur(probleme);
            ChampsNommes::Controle(numero, d, l.Champs, l.Nommes, sequence, contexte, verification, rapport);
            if (const int objet = CodesExternes::IndexObjet(l.Nommes[ChampsNommes::TCle::Objet]); objet != CodesExternes::Inconnu)
                ++plus.Objets[static_cast<std::size_t>(objet)];
            if (const int categorie = CodesExternes::IndexCategorie(l.Categorie); categorie != CodesExternes::Inconnu)
                ++plus.Categories[static_cast<std::size_t>(categorie)];
            ++totaux.Nombre;
            rapport.FinDeLigne();
        }
        AvertissementsDeLecture(ListeSource, rapport);
        verification.Bilan(totaux.Nombre, [&](const TVerification::TLigne &lue) {
            // The transaction lines once more, for keys that may repeat,
            // each read as the first pass read it, for its block.
            ListeSource.Rembobine();
            for (std::size_t i = 0; i <= d.Entete.size(); ++i)
                if (!ListeSource.Suivante(ligne))
                    throw EErreur(ChangementSource);
            while (ListeSource.Suivante(ligne)) {
                if (LigneVide(ligne))
                    continue;
                l.Lit(ligne, ListeSource.Numero(), d, entete[D::EnteteDate], nullptr);
                lue(ListeSource.Numero(), l.Champs, l.Sequence, l.Bloc());
            }
        });
        totaux.Somme(plan);

        // The payment blocks: one per date and sequence type present, by
        // date then in the order of TSequence. A single one keeps line 5's
        // identification as it is; several tell theirs apart by the date
        // and the type after it.
        const std::vector<const TBlocPaiement *> blocs = plan.Blocs();
        const std::vector<TSequence> presentes = totaux.Presentes();
        const std::string_view lot = entete[D::EnteteIdentifiantLot];
        const QByteArray somme = totaux.Total.Format000();
        verification.Blocs(plan, lot, presentes.size(), somme);
        rapport.Bilan();

        const QString resume = Resume(d, Parametres.Version, Parametres.B2B, totaux, blocs.empty() ? std::string_view(entete[D::EnteteDate]) : std::string_view(blocs.front()->Date), plus);
        if (rapport.Erreurs() > 0) {
            const QString texte = QStringLiteral("%1 erreur(s) dans le fichier source : aucun fichier écrit").arg(rapport.Erreurs());
            if (Parametres.Verification) {
                EcritRapport(resume.trimmed());
                EcritRapport(QStringLiteral("Résultat : ") + texte);
            } else if (Parametres.Mode_Dialogue) {
                Affichage.AfficheErreur(d.Prefixe + texte + QLatin1Char('\r') + rapport.PremieresErreurs().join(QLatin1Char('\r')));
            } else {
                EcritRapport(d.Prefixe + texte);
            }
            return false;
        }
        if (Parametres.Verification) {
            EcritRapport(resume.trimmed());
            EcritRapport(QStringLiteral("Résultat : le fichier peut être écrit (%1 avertissement(s))").arg(rapport.Avertissements()));
            return true;
        }

        message.GrpHdr.NbOfTxs = message.Garde(QByteArray::number(totaux.Nombre));
        message.GrpHdr.CtrlSum = message.Garde(somme);
        TQZR_SEPA_PmtInf bloc;
        Correspondance::Entete(d, entete, Parametres, message, bloc);
        EcritBlocs(d, plan, lot, entete[D::EnteteDate], message, bloc);
        BilanEcrit = resume.trimmed();
        return true;
    } catch (const std::exception &e) {
        rapport.Abandonne();
        SignaleEchec(d.Prefixe, e);
        return false;
    }
}

// Then one more pass per block: the same lines again, each written in its
// block as it comes.
void TConvertisseur::EcritBlocs(const TDescriptionFichier &d, const TPlanBlocs &plan, std::string_view lot, std::string_view dateEntete, TQZR_SEPA &message,
                                TQZR_SEPA_PmtInf &bloc)
{
    TEcritureSEPA ecriture(message, Parametres.FichierCible);
    ecriture.Debut();
    std::vector<TTexte8> valeurs(d.Champs.size());
    std::vector<std::string> translitterees(d.Champs.size());
    std::array<std::string, ChampsNommes::NombreCles> nommesTranslitteres;
    TLigneTransaction l;
    std::string_view ligne;
    const std::vector<const TBlocPaiement *> blocs = plan.Blocs();
    for (const TBlocPaiement *b : blocs) {
        const TSequence sequence = b->Sequence;
        Correspondance::Bloc(d, plan, *b, lot, blocs.size() > 1, message, bloc);
        ecriture.DebutBloc(bloc);

        ListeSource.Rembobine();
        for (std::size_t i = 0; i <= d.Entete.size(); ++i)
            if (!ListeSource.Suivante(ligne))
                throw EErreur(ChangementSource);
        qsizetype ecrites = 0;
        while (ListeSource.Suivante(ligne)) {
            if (LigneVide(ligne))
                continue;
            try {
                if (!l.Lit(ligne, ListeSource.Numero(), d, dateEntete, nullptr) || !l.Sequence)
                    throw EErreur(ChangementSource);
            } catch (const EErreurSource &) {
                throw EErreur(ChangementSource);
            }
            if (*l.Sequence != sequence || l.Date != b->Date || l.Categorie != b->Categorie)
                continue;
            if (ecrites == b->Nombre)
                throw EErreur(ChangementSource);
            for (std::size_t c = 0; c < l.Champs.size(); ++c)
                valeurs[c] = ValeurEcrite(l.Champs[c], d.Champs[c].Genre, Parametres.Translitteration, translitterees[c]);
            Correspondance::EcritTransaction(d, ecriture, valeurs, l.Nommes, Parametres.Translitteration, nommesTranslitteres);
            ++ecrites;
        }
        if (ecrites != b->Nombre)
            throw EErreur(ChangementSource);
        ecriture.FinBloc();
    }
    ecriture.Fin();
}

bool LanceTraitement(const QByteArrayList &parametres, IAffichage &affichage, int *codeSortie)
{
    switch (Commutateurs::Demande(parametres)) {
    case Commutateurs::TDemande::Version:
        affichage.EcritSortie(Commutateurs::TexteVersion());
        return true;
    case Commutateurs::TDemande::Aide:
        affichage.EcritSortie(Commutateurs::TexteAide());
        return true;
    case Commutateurs::TDemande::Retour: {
        const int code = LanceRetour(parametres, affichage);
        if (codeSortie)
            *codeSortie = code;
        return code == 0;
    }
    case Commutateurs::TDemande::Conversion:
        break;
    }
    TConvertisseur convertisseur(affichage);
    if (!convertisseur.InitOK(parametres))
        return false;
    if (convertisseur.Parametres.Mode_Dialogue && !convertisseur.Parametres.Verification) {
        // Whatever happens in the window, a dialog run ends with false.
        affichage.MontreFichePrincipale(convertisseur);
        return false;
    }
    return convertisseur.Run();
}
