#include "FichierIni.h"

#include "AccesFichiers.h"
#include "CodePage.h"
#include "Encodage.h"
#include "Erreur.h"
#include "Nombres.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool Egaux(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString RaisonSysteme(int numero)
{
    switch (numero) {
    case EACCES:
    case EPERM:
        return QStringLiteral("permission refusée à ce compte");
    case EISDIR:
        return QStringLiteral("c'est un dossier");
    default:
        return QString::fromLocal8Bit(std::strerror(numero));
    }
}

QString RaisonType(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("c'est un dossier, pas un fichier");
    if (S_ISFIFO(mode))
        return QStringLiteral("c'est un tube (FIFO), pas un fichier : remettez-y le fichier de paramètres");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("c'est un périphérique, pas un fichier : remettez-y le fichier de paramètres");
    return QStringLiteral("ce n'est pas un fichier ordinaire : remettez-y le fichier de paramètres");
}

QString RaisonTaille(qint64 taille)
{
    return QStringLiteral("il fait %1 octets, plus que les %2 d'un fichier de paramètres : remettez-y le bon fichier")
        .arg(taille)
        .arg(TFichierIni::TailleMax);
}

// The whole file, or the reason it is refused; `absent` when it does not
// exist. Never blocks: the type is checked before the file is opened, and
// again on what was opened (the path may change in between).
std::optional<QByteArray> LitFichier(const QString &chemin, bool &absent, QString &raison)
{
    absent = false;
    const QByteArray nom = QFile::encodeName(chemin);
    struct stat etat {};
    if (::stat(nom.constData(), &etat) != 0) {
        const int erreur = errno;
        // A link whose target is gone is no missing file: someone put the
        // settings elsewhere, and the defaults would silently replace them.
        struct stat lien {};
        if (erreur == ENOENT && ::lstat(nom.constData(), &lien) == 0 && S_ISLNK(lien.st_mode)) {
            raison = QStringLiteral("c'est un lien vers \"%1\", qui n'existe pas : remettez-y le fichier de paramètres").arg(QFile::symLinkTarget(chemin));
            return std::nullopt;
        }
        if (erreur == ENOENT || erreur == ENOTDIR) {
            absent = true;
            return QByteArray();
        }
        raison = RaisonSysteme(erreur);
        return std::nullopt;
    }
    if (!S_ISREG(etat.st_mode)) {
        raison = RaisonType(etat.st_mode);
        return std::nullopt;
    }
    if (etat.st_size > TFichierIni::TailleMax) {
        raison = RaisonTaille(etat.st_size);
        return std::nullopt;
    }
    const int fd = ::open(nom.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) {
            absent = true;
            return QByteArray();
        }
        raison = RaisonSysteme(errno);
        return std::nullopt;
    }
    QByteArray octets;
    bool refuse = false;
    if (::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode)) {
        raison = RaisonType(etat.st_mode);
        refuse = true;
    } else {
        // One byte more than allowed tells a file that grew meanwhile.
        octets.resize(TFichierIni::TailleMax + 1);
        qint64 lus = 0;
        while (lus < octets.size()) {
            const ssize_t n = ::read(fd, octets.data() + lus, static_cast<std::size_t>(octets.size() - lus));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                raison = RaisonSysteme(errno);
                refuse = true;
                break;
            }
            if (n == 0)
                break;
            lus += n;
        }
        if (!refuse && lus > TFichierIni::TailleMax) {
            raison = RaisonTaille(lus);
            refuse = true;
        }
        octets.resize(lus);
    }
    ::close(fd);
    if (refuse)
        return std::nullopt;
    return octets;
}

} // namespace

TFichierIni::TFichierIni(const QString &chemin)
    : FChemin(chemin)
{
    FSections.push_back(Section{});
    bool absent = false;
    const std::optional<QByteArray> lu = LitFichier(chemin, absent, FRaison);
    if (absent) {
        FAbsent = true;
        return;
    }
    if (!lu) {
        FIllisible = true;
        return;
    }
    const QByteArray &octets = *lu;

    // A NUL byte is in no text of one of the two 8-bit encodings: a UTF-16
    // file without its mark, read so, would silently give every default.
    const bool utf16 = octets.startsWith("\xFF\xFE") || octets.startsWith("\xFE\xFF");
    if (!utf16 && octets.contains('\0')) {
        FIllisible = true;
        FRaison = QStringLiteral("il contient des octets nuls (UTF-16 sans marque d'ordre des octets ?) : "
                                 "enregistrez-le en UTF-8 ou en Windows-1252");
        return;
    }

    using ::Encodage::TEncodage;
    const std::string_view brut(octets.constData(), static_cast<std::size_t>(octets.size()));
    const ::Encodage::TMarque marque = ::Encodage::Marque(brut);
    const std::string_view contenu = brut.substr(marque.Taille);
    TEncodage encodage = marque.Encodage;
    if (marque.Encodage == TEncodage::Utf8 && !::Encodage::EstUtf8(contenu)) {
        // The mark of UTF-8 before Windows-1252 bytes (a file begun in one
        // editor, finished in another): read as Windows-1252, losing nothing.
        encodage = TEncodage::Windows1252;
    } else if (marque.Taille == 0 && ::Encodage::EstUtf8NonAscii(contenu)) {
        encodage = TEncodage::Utf8;
        FEncodage = Encodage::Utf8SansMarque;
    }
    if (marque.Taille > 0 && encodage == marque.Encodage)
        FEncodage = encodage == TEncodage::Utf8 ? Encodage::Utf8 : encodage == TEncodage::Utf16LE ? Encodage::Utf16LE
                                                                                                  : Encodage::Utf16BE;
    QString texte = ::Encodage::Decode(QByteArrayView(contenu.data(), static_cast<qsizetype>(contenu.size())), encodage);

    texte.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    texte.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lignes = texte.split(QLatin1Char('\n'));
    std::size_t courante = 0;
    int numero = 0;
    QHash<QString, std::size_t> indexSections; // by name in capitals
    for (const QString &brute : lignes) {
        ++numero;
        const QString ligne = brute.trimmed();
        if (ligne.isEmpty())
            continue;
        if (ligne.startsWith(QLatin1Char('[')) && ligne.endsWith(QLatin1Char(']'))) {
            // A section named twice is one section: its later lines join the first.
            const QString nom = ligne.mid(1, ligne.size() - 2).trimmed();
            const auto trouvee = indexSections.constFind(nom.toUpper());
            courante = trouvee != indexSections.constEnd() ? *trouvee : FSections.size();
            if (courante == FSections.size()) {
                indexSections.insert(nom.toUpper(), courante);
                FSections.push_back(Section{nom, {}, numero});
            }
            continue;
        }
        const qsizetype egal = ligne.indexOf(QLatin1Char('='));
        if (egal > 0 && !ligne.startsWith(QLatin1Char(';')))
            // Blanks around "=" belong to neither the key nor the value.
            FSections[courante].Lignes.push_back(Ligne{ligne.left(egal).trimmed(), ligne.mid(egal + 1).trimmed(), numero});
        else
            FSections[courante].Lignes.push_back(Ligne{QString(), ligne, numero});
    }
}

void TFichierIni::VerifieLisible() const
{
    if (FIllisible)
        throw EErreur(QStringLiteral("Le fichier \"%1\" existe mais ne peut pas être lu : %2").arg(FChemin, FRaison));
}

const TFichierIni::Section *TFichierIni::TrouveSection(const QString &nom) const
{
    for (std::size_t i = 1; i < FSections.size(); ++i)
        if (Egaux(FSections[i].Nom, nom))
            return &FSections[i];
    return nullptr;
}

const TFichierIni::Ligne *TFichierIni::TrouveLigne(const QString &section, const QString &cle) const
{
    const Section *s = TrouveSection(section);
    if (s == nullptr)
        return nullptr;
    // The first occurrence of a key is the one read and written.
    for (const Ligne &ligne : s->Lignes)
        if (!ligne.Cle.isEmpty() && Egaux(ligne.Cle, cle))
            return &ligne;
    return nullptr;
}

bool TFichierIni::ExisteCle(const QString &section, const QString &cle) const
{
    return TrouveLigne(section, cle) != nullptr;
}

QString TFichierIni::LitTexte(const QString &section, const QString &cle, const QString &defaut) const
{
    const Ligne *ligne = TrouveLigne(section, cle);
    return ligne ? ligne->Texte : defaut;
}

std::int32_t TFichierIni::LitEntier(const QString &section, const QString &cle, std::int32_t defaut) const
{
    const Ligne *ligne = TrouveLigne(section, cle);
    if (ligne == nullptr)
        return defaut;
    return Nombres::LitEntier(ligne->Texte).value_or(defaut);
}

bool TFichierIni::LitBooleen(const QString &section, const QString &cle, bool defaut) const
{
    const Ligne *ligne = TrouveLigne(section, cle);
    if (ligne == nullptr)
        return defaut;
    const auto valeur = Nombres::LitEntier(ligne->Texte);
    return valeur ? *valeur != 0 : defaut;
}

int TFichierIni::LigneDe(const QString &section, const QString &cle) const
{
    const Ligne *ligne = TrouveLigne(section, cle);
    return ligne ? ligne->Numero : 0;
}

QString TFichierIni::MessageValeur(const QString &section, const QString &cle, const QString &raison) const
{
    const Ligne *ligne = TrouveLigne(section, cle);
    return QStringLiteral("Le paramètre \"%1\" vaut \"%2\" dans \"%3\", ligne %4 : %5")
        .arg(ligne ? ligne->Cle : cle, ligne ? ligne->Texte : QString(), FChemin, QString::number(ligne ? ligne->Numero : 0), raison);
}

std::int32_t TFichierIni::LitEntierStrict(const QString &section, const QString &cle, std::int32_t defaut) const
{
    const Ligne *ligne = TrouveLigne(section, cle);
    if (ligne == nullptr)
        return defaut;
    const auto valeur = Nombres::LitEntier(ligne->Texte);
    if (!valeur) {
        // Digits only, yet no integer: too big, not a typo.
        static const QRegularExpression chiffres(QStringLiteral("^[+-]?[0-9]+$"));
        if (chiffres.match(ligne->Texte).hasMatch())
            throw EErreur(MessageValeur(section, cle, QStringLiteral("ce nombre est bien trop grand")));
        throw EErreur(MessageValeur(section, cle,
                                    QStringLiteral("ce n'est pas un nombre entier (un commentaire va sur sa propre ligne, commençant par \";\")")));
    }
    return *valeur;
}

bool TFichierIni::LitBooleenStrict(const QString &section, const QString &cle, bool defaut) const
{
    const Ligne *ligne = TrouveLigne(section, cle);
    if (ligne == nullptr)
        return defaut;
    // Any other number ("2", "-1") is no clearer a choice than a word.
    const auto valeur = Nombres::LitEntier(ligne->Texte);
    if (!valeur || (*valeur != 0 && *valeur != 1))
        throw EErreur(MessageValeur(section, cle, QStringLiteral("il faut 0 (non) ou 1 (oui)")));
    return *valeur != 0;
}

std::vector<TFichierIni::TCle> TFichierIni::Sections() const
{
    std::vector<TCle> sections;
    for (const Ligne &ligne : FSections[0].Lignes)
        if (!ligne.Cle.isEmpty()) {
            sections.push_back({QString(), ligne.Numero});
            break;
        }
    for (std::size_t i = 1; i < FSections.size(); ++i)
        sections.push_back({FSections[i].Nom, FSections[i].Numero});
    return sections;
}

std::vector<TFichierIni::TCle> TFichierIni::Cles(const QString &section) const
{
    std::vector<TCle> cles;
    // No name: the keys written before any section.
    if (const Section *s = section.isEmpty() ? &FSections[0] : TrouveSection(section))
        for (const Ligne &ligne : s->Lignes)
            if (!ligne.Cle.isEmpty())
                cles.push_back({ligne.Cle, ligne.Numero});
    return cles;
}

void TFichierIni::EcritTexte(const QString &section, const QString &cle, const QString &valeur)
{
    if (auto *ligne = const_cast<Ligne *>(TrouveLigne(section, cle))) {
        ligne->Texte = valeur;
        return;
    }
    auto *s = const_cast<Section *>(TrouveSection(section));
    if (s == nullptr) {
        FSections.push_back(Section{section, {}, 0});
        s = &FSections.back();
    }
    s->Lignes.push_back(Ligne{cle, valeur, 0});
}

void TFichierIni::EcritEntier(const QString &section, const QString &cle, std::int32_t valeur)
{
    EcritTexte(section, cle, QString::number(valeur));
}

QString TFichierIni::Texte() const
{
    const QLatin1String finLigne("\r\n");
    QString texte;
    for (std::size_t i = 0; i < FSections.size(); ++i) {
        const Section &s = FSections[i];
        if (i == 0 && s.Lignes.empty())
            continue;
        if (i > 0)
            texte += QLatin1Char('[') + s.Nom + QLatin1Char(']') + finLigne;
        for (const Ligne &ligne : s.Lignes) {
            if (ligne.Cle.isEmpty())
                texte += ligne.Texte + finLigne;
            else
                texte += ligne.Cle + QLatin1Char('=') + ligne.Texte + finLigne;
        }
        texte += finLigne;
    }
    return texte;
}

void TFichierIni::Enregistre() const
{
    if (FIllisible)
        throw EErreur(QStringLiteral("Le fichier \"%1\" existe mais n'a pas pu être lu : il n'est pas réécrit, pour ne rien perdre de son contenu").arg(FChemin));

    const QString texte = Texte();
    QByteArray octets;
    switch (FEncodage) {
    case Encodage::Windows1252:
    case Encodage::Utf8SansMarque:
        // A UTF-8 editor's file without a mark goes back to the suite's code
        // page, which the suite's other programs read.
        octets = CodePage::Encode(texte);
        break;
    case Encodage::Utf8:
        octets = QByteArray("\xEF\xBB\xBF") + texte.toUtf8();
        break;
    case Encodage::Utf16LE:
        octets = QByteArray("\xFF\xFE") + QByteArray(QStringEncoder(QStringConverter::Utf16LE)(texte));
        break;
    case Encodage::Utf16BE:
        octets = QByteArray("\xFE\xFF") + QByteArray(QStringEncoder(QStringConverter::Utf16BE)(texte));
        break;
    }

    QSaveFile fichier(FChemin);
    if (!fichier.open(QIODevice::WriteOnly) || fichier.write(octets) != octets.size() || !fichier.commit()) {
        // The new text is written beside the file, then renamed over it:
        // the folder must take a file too.
        QString raison = AccesFichiers::Obstacle(FChemin, true);
        if (raison.isEmpty())
            raison = AccesFichiers::Obstacle(QFileInfo(FChemin).absolutePath(), true);
        if (raison.isEmpty())
            raison = AccesFichiers::RaisonFichier(FChemin, true, fichier.errorString());
        throw EErreur(QStringLiteral("Impossible d'écrire le fichier \"%1\" : %2").arg(FChemin, raison));
    }
}
