#pragma once

#include <QString>

#include <cstdint>

// What the kiosk drivers tell the operator, all in one place. Each prefix
// ending with "-> " is followed by the failure's own message. The texts are
// the ones operators know, odd spellings included: keep them as they stand.
namespace TextesBornes
{
// The driver could not load its settings (history line, then InitialisationOK
// returns false).
inline const QString EchecInitialisationGEMPSY =
    QStringLiteral("Une exception est survenue lors de l'initilisation de l'objet BORNE_GEMPSY -> ");
inline const QString EchecInitialisationWINDOWSCE =
    QStringLiteral("Une exception est survenue lors de l'initilisation de l'objet BORNE_WINDOWSCE -> ");

// Showing a found article failed; the frames already sent stay sent.
inline const QString EchecAffichage =
    QStringLiteral("Une exception est survenue lors de l'affichage de l'article sur la borne -> ");

// A Windows CE size index that the kiosk does not know, read from `Cle`;
// the kiosk receives `TailleEnvoyee` instead.
QString TailleInconnueWINDOWSCE(std::int32_t Taille, const QString &Cle, const QString &TailleEnvoyee);

// No settings file was given to a driver or a dialog.
QString FichierParametresNonIndique();
} // namespace TextesBornes
