#pragma once

#include <string_view>

// The ISO 20022 external code lists that the purpose and the category
// purpose of a payment take their codes from. Both lists are kept in
// CodesExternes.cpp, with their source and their version.
namespace CodesExternes
{
// ExternalPurpose1Code: the purpose of one payment ("SALA", "SUPP"...).
bool EstObjet(std::string_view code);
// ExternalCategoryPurpose1Code: the category purpose ("SALA", "SUPP"...).
bool EstCategorie(std::string_view code);
// Where the lists come from, for messages: "ISO 20022 External Code Sets ...".
const char *Source();
} // namespace CodesExternes
