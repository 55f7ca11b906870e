#pragma once

#include <QString>

#include <optional>
#include <string_view>

// ISO 11649 structured creditor references: "RF", two check digits, then one
// to twenty-one letters or digits, written without blanks ("RF18539007547034").
namespace ReferenceRF
{
// What is wrong with `reference` (8-bit text), in French; nothing when it is
// a reference whose check digits are right.
std::optional<QString> Probleme(std::string_view reference);
} // namespace ReferenceRF
