#pragma once

#include <QString>

// Every warning, information and Yes/No question of the controller and its
// dialogs goes through here, so that tests answer them and no test blocks on a
// modal box.
class IBoitesMessage
{
public:
    virtual ~IBoitesMessage() = default;
    virtual void Avertissement(const QString &Texte) = 0; // one OK button
    virtual void Information(const QString &Texte) = 0;   // one OK button
    virtual bool Question(const QString &Texte) = 0;      // Yes (true) or No
};

// The controller's texts: the start of a failure's message, its reason
// following, and the missing dossier code.
namespace MessagesControleur
{
inline const QString MessageDemarrage = QStringLiteral("Une exception est survenue lors du démarrage du contrôleur de prix -> ");
inline const QString MessageArret = QStringLiteral("Une exception est survenue lors de l'arrêt du contrôleur de prix -> ");
inline const QString MessageRechargement = QStringLiteral("Une exception est survenue lors du rechargement des paramètres -> ");
inline const QString CodeDossierManquant = QStringLiteral("Veuillez renseigner le code du dossier -> -DCODE_DOSSIER");
} // namespace MessagesControleur

namespace Boites
{
void Avertissement(const QString &Texte);
void Information(const QString &Texte);
bool Question(const QString &Texte);

// Installs the implementation (the windowed one, or a test's); not owned.
// Without one, texts go to standard error and questions are answered Yes.
void Installe(IBoitesMessage *Boites);
} // namespace Boites
