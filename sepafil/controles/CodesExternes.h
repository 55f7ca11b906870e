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

// The place of a code in its list (for counting them), -1 for an unknown one,
// and the code at a place.
constexpr int Inconnu = -1;
int IndexObjet(std::string_view code);
int IndexCategorie(std::string_view code);
std::string_view Objet(int index);
std::string_view Categorie(int index);
int NombreObjets();
int NombreCategories();
// Where the lists come from, for messages: "ISO 20022 External Code Sets ...".
const char *Source();
} // namespace CodesExternes
