#pragma once

#include "ControlesISO.h"

#include <QString>

#include <optional>
#include <string_view>

// What the banks refuse in a value that the schema accepts, after the
// implementation guidelines of the European Payments Council for
// customer-to-bank files (EPC132-08, EPC130-08), the SCT and SDD rulebooks
// and the creditor identifier rules (EPC262-08). `-F` lets a file through
// these for a bank known to be laxer; the schema's rules (ControlesISO) it
// never does.
namespace ControlesBancaires
{
using ControlesISO::TGenre;

// The problem, in French, that a bank has with a value the schema of the
// message accepts; nothing when there is none.
std::optional<QString> Probleme(TGenre genre, std::string_view valeur);

// What the banks refuse and `-F` never lets through, the value being one the
// schema accepts: a "?" in an identifier (where a character without
// equivalent was replaced); a date of another form than exactly "AAAA-MM-JJ" (or
// "AAAA-MM-JJThh:mm:ss" for the creation), which the date rules could not
// read; an amount of more than two significant decimals, which the control
// sums could not hold exactly.
std::optional<QString> ProblemeImperatif(TGenre genre, std::string_view valeur);

// What is worth a warning in a value that is otherwise fine: blanks at its
// start or end, a French creditor identifier of another length than 13.
std::optional<QString> Avertissement(TGenre genre, std::string_view valeur);

// A blank (space, tab, no-break space) first or last.
bool BlancAutour(std::string_view valeur);

// A mandate reference with a blank between its characters: banks refuse it
// (a blank is easily lost or doubled when the reference is copied from the
// signed form, and a reference that differs by one is another mandate). The
// problem, with the reference to write as an example; nothing without one.
std::optional<QString> ProblemeMandat(std::string_view reference);

// The longest name the banks accept.
constexpr int LongueurNom = 70;
} // namespace ControlesBancaires
