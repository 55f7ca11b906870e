#include "ElementsEnService.h"

#include "Borne.h"
#include "UDataModule.h"

#include <QDir>
#include <QStringList>

namespace
{
QString Radicaux(const std::array<QString, 9> &Liste)
{
    QStringList actifs;
    for (const QString &radical : Liste)
        if (!radical.isEmpty())
            actifs << radical;
    return actifs.isEmpty() ? QStringLiteral("aucun") : actifs.join(QLatin1Char(' '));
}
} // namespace

TElementsEnService ElementsEnService(const TConfigurationTarivue &Configuration, TDM &Dm, const TBorne *Borne, quint16 Port,
                                     const std::optional<TPointEcoute> &Metriques)
{
    const TModeleBorne *modele = ModeleDeValeur(Configuration.Modeles, Configuration.TypeDeBorne);
    std::optional<qint64> articles;
    if (Dm.Magasin() && Dm.Magasin()->EstOuvert())
        articles = Dm.Magasin()->NombreArticles();
    const TPreferences &p = Configuration.Preferences;
    return {
        {QStringLiteral("dossier"), Configuration.CodeDossier},
        {QStringLiteral("modèle"), modele ? modele->Nom : QStringLiteral("aucun")},
        {QStringLiteral("recherche"), QString::number(Configuration.TypeDeRecherche)},
        {QStringLiteral("port d'écoute"), QString::number(Port)},
        {QStringLiteral("port des bornes"), Borne ? QString::number(Borne->PortEmission) : QStringLiteral("aucun")},
        {QStringLiteral("base"), QDir::toNativeSeparators(QDir(Dm.Chemin_Fichiers).filePath(QString::fromLatin1(TDM::FichierBase)))},
        {QStringLiteral("articles"), articles ? QString::number(*articles) : QStringLiteral("?")},
        {QStringLiteral("métriques"), Metriques ? Metriques->Texte() : QStringLiteral("non servies")},
        {QStringLiteral("silence signalé après"), QStringLiteral("%1 min").arg(Configuration.SilenceBorneMinutes)},
        {QStringLiteral("EAN13"), p.Pref_Norme_EAN13 ? QStringLiteral("oui") : QStringLiteral("non")},
        {QStringLiteral("EAN8"), p.Pref_Norme_EAN8 ? QStringLiteral("oui") : QStringLiteral("non")},
        {QStringLiteral("radicaux prix"), Radicaux(p.Pref_Radicaux_Code_Prix)},
        {QStringLiteral("radicaux poids"), Radicaux(p.Pref_Radicaux_Code_Poids)},
    };
}

QString ResumeElements(const TElementsEnService &Elements)
{
    QStringList parties;
    for (const auto &[nom, valeur] : Elements)
        parties << nom + QLatin1Char(' ') + valeur;
    return parties.join(QStringLiteral(", "));
}

QString ChangementsElements(const TElementsEnService &Avant, const TElementsEnService &Apres)
{
    QStringList parties;
    for (std::size_t i = 0; i < Apres.size(); ++i)
        if (i >= Avant.size() || Avant[i].second != Apres[i].second)
            parties << QStringLiteral("%1 %2 -> %3").arg(Apres[i].first, i < Avant.size() ? Avant[i].second : QString(), Apres[i].second);
    return parties.isEmpty() ? QStringLiteral("rien n'a changé") : parties.join(QStringLiteral(", "));
}
