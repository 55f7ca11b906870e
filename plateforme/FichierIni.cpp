#include "FichierIni.h"

#include "AccesFichiers.h"
#include "CodePage.h"
#include "Erreur.h"
#include "Nombres.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace
{
bool Egaux(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

TFichierIni::TFichierIni(const QString &chemin)
    : FChemin(chemin)
{
    FSections.push_back(Section{});
    QFile fichier(chemin);
    if (!fichier.exists())
        return;
    if (!fichier.open(QIODevice::ReadOnly)) {
        FIllisible = true;
        FRaison = fichier.errorString();
        return;
    }
    const QByteArray octets = fichier.readAll();
    if (fichier.error() != QFileDevice::NoError) {
        FIllisible = true;
        FRaison = fichier.errorString();
        return;
    }

    QString texte;
    if (octets.startsWith("\xEF\xBB\xBF")) {
        FEncodage = Encodage::Utf8;
        texte = QString::fromUtf8(octets.mid(3));
    } else if (octets.startsWith("\xFF\xFE")) {
        FEncodage = Encodage::Utf16LE;
        texte = QStringDecoder(QStringConverter::Utf16LE)(octets.mid(2));
    } else if (octets.startsWith("\xFE\xFF")) {
        FEncodage = Encodage::Utf16BE;
        texte = QStringDecoder(QStringConverter::Utf16BE)(octets.mid(2));
    } else {
        texte = CodePage::Decode(octets);
    }

    texte.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    texte.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lignes = texte.split(QLatin1Char('\n'));
    std::size_t courante = 0;
    for (const QString &brute : lignes) {
        const QString ligne = brute.trimmed();
        if (ligne.isEmpty())
            continue;
        if (ligne.startsWith(QLatin1Char('[')) && ligne.endsWith(QLatin1Char(']'))) {
            // A section named twice is one section: its later lines join the first.
            const QString nom = ligne.mid(1, ligne.size() - 2).trimmed();
            courante = FSections.size();
            for (std::size_t i = 1; i < FSections.size(); ++i)
                if (Egaux(FSections[i].Nom, nom))
                    courante = i;
            if (courante == FSections.size())
                FSections.push_back(Section{nom, {}});
            continue;
        }
        const qsizetype egal = ligne.indexOf(QLatin1Char('='));
        if (egal > 0 && !ligne.startsWith(QLatin1Char(';')))
            // Blanks around "=" belong to neither the key nor the value.
            FSections[courante].Lignes.push_back(Ligne{ligne.left(egal).trimmed(), ligne.mid(egal + 1).trimmed()});
        else
            FSections[courante].Lignes.push_back(Ligne{QString(), ligne});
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

void TFichierIni::EcritTexte(const QString &section, const QString &cle, const QString &valeur)
{
    if (auto *ligne = const_cast<Ligne *>(TrouveLigne(section, cle))) {
        ligne->Texte = valeur;
        return;
    }
    auto *s = const_cast<Section *>(TrouveSection(section));
    if (s == nullptr) {
        FSections.push_back(Section{section, {}});
        s = &FSections.back();
    }
    s->Lignes.push_back(Ligne{cle, valeur});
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
