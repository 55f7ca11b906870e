#pragma once

#include <QByteArrayView>

// Whether a window could be seen: the one answer of both programs, asked
// before their window system starts.
namespace SystemeFenetres
{
// The window system Qt would choose from the environment (the first of
// QT_QPA_PLATFORM's list, or the session's display) reaches a display that a
// person can see: a platform that paints nowhere (offscreen, minimal) does
// not, and an X or Wayland display named in the environment must accept a
// connection (a closed session leaves a name that nobody answers). Another
// platform (vnc, eglfs, linuxfb...) is taken at its word.
bool AffichageVisible();

// Whether windows of the platform Qt runs on (QGuiApplication::platformName)
// can be seen.
bool PlateformeVisible(QByteArrayView Plateforme);

// Without XDG_RUNTIME_DIR (a program started outside a desktop session: a
// root shell, su, a script), Qt's window system falls back on
// "<temporary folder>/runtime-<account>" and says so in English on standard
// error at every start. Before the application object is made, this names
// that same folder in the environment (created with mode 0700 when missing,
// and only when it is this account's own folder), so that Qt takes it
// silently. Nothing changes when the variable is set.
void PrepareDossierExecution();
} // namespace SystemeFenetres
