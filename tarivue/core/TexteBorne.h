#pragma once

#include <QString>

// Text meant for a kiosk's screen, made safe to place in a frame: the kiosks
// take 7-bit text only and read control characters as commands.
namespace TexteBorne
{
// Every letter outside 7-bit ASCII becomes its unaccented form ("É" gives
// "E", "Œ" "OE", "ß" "ss", "€" "EUR"; typographic quotes, dashes and the
// non-breaking space their plain forms), a character without such a form
// "?", and every control character (C0, DEL, C1: a TAB or an ESC read from
// the database or a settings file) a space, so that a text can neither
// carry a command into a frame nor grow past a line once cut. Drivers apply
// it to the texts of a frame before cutting or placing them, never to the
// frame's own command bytes.
QString Plie(const QString &Texte);
} // namespace TexteBorne
