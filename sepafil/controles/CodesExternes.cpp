#include "CodesExternes.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace CodesExternes
{
namespace
{
// Source: ISO 20022 External Code Sets (www.iso20022.org, "External Code
// Sets"), code sets ExternalPurpose1Code and ExternalCategoryPurpose1Code,
// release of 2023 (2023-02-03), the codes in force then. A code the ISO adds
// later is refused until it is added here; each list stays sorted.
constexpr std::array<std::string_view, 133> Objets{
    "ACCT", "ADCS", "ADMG", "ADVA", "AEMP", "AGRT", "AIRB", "ALLW", "ALMY", "ANNI", "ANTS", "AREN", "BBSC", "BECH", "BENE", "BEXP",
    "BOCE", "BONU", "BUSB", "CASH", "CBFF", "CBTV", "CCRD", "CDBL", "CFEE", "CHAR", "CLPR", "CMDT", "COLL", "COMC", "COMM", "COMT",
    "CORT", "COST", "CPYR", "CSDB", "CSLP", "CVCF", "DBTC", "DCRD", "DEPT", "DERI", "DIVD", "DMEQ", "DNTS", "ELEC", "ENRG", "ESTX",
    "FERB", "FREX", "GASB", "GDDS", "GDSV", "GOVI", "GOVT", "GSCB", "GVEA", "GVEB", "GVEC", "GVED", "HEDG", "HLRP", "HLTC", "HLTI",
    "HREC", "HSPC", "HSTX", "ICCP", "ICRF", "IDCP", "IHRP", "INPC", "INSM", "INSU", "INTC", "INTE", "INTX", "LBRI", "LICF", "LIFI",
    "LIMA", "LOAN", "LOAR", "LTCF", "MDCS", "MSVC", "NETT", "NITX", "NOWS", "NWCH", "NWCM", "OFEE", "OTHR", "OTLC", "PADD", "PAYR",
    "PENS", "PHON", "POPE", "PPTI", "PRCP", "PRME", "PTSP", "RCKE", "RCPT", "REBT", "REFU", "RENT", "RINP", "RLWY", "ROYA", "SALA",
    "SAVG", "SCVE", "SECU", "SSBE", "STDY", "SUBS", "SUPP", "TAXS", "TBIL", "TCSC", "TELI", "TRAD", "TREA", "TRFD", "TRPT", "UBIL",
    "VATX", "VIEW", "WEBI", "WHLD", "WTER"};

constexpr std::array<std::string_view, 36> Categories{
    "BONU", "CASH", "CBLK", "CCRD", "CORT", "DCRD", "DIVI", "DVPM", "EPAY", "FCIN", "FCOL", "GOVT", "GP2P", "HEDG", "ICCP", "IDCP",
    "INTC", "INTE", "LBOX", "LOAN", "MP2B", "MP2P", "OTHR", "PENS", "RPRE", "RRCT", "RVPM", "SALA", "SECU", "SSBE", "SUPP", "SWEP",
    "TAXS", "TRAD", "TREA", "VATX"};

template <std::size_t N>
constexpr bool Triee(const std::array<std::string_view, N> &liste)
{
    for (std::size_t k = 1; k < N; ++k)
        if (!(liste[k - 1] < liste[k]))
            return false;
    return true;
}
static_assert(Triee(Objets) && Triee(Categories), "les listes de codes restent triées");

// The four characters of a code as one number, in the lists' order.
constexpr std::uint32_t Nombre(std::string_view code)
{
    return (std::uint32_t(static_cast<unsigned char>(code[0])) << 24) | (std::uint32_t(static_cast<unsigned char>(code[1])) << 16)
        | (std::uint32_t(static_cast<unsigned char>(code[2])) << 8) | std::uint32_t(static_cast<unsigned char>(code[3]));
}

template <std::size_t N>
constexpr std::array<std::uint32_t, N> Nombres(const std::array<std::string_view, N> &liste)
{
    std::array<std::uint32_t, N> nombres{};
    for (std::size_t k = 0; k < N; ++k)
        nombres[k] = Nombre(liste[k]);
    return nombres;
}

constexpr auto NombresObjets = Nombres(Objets);
constexpr auto NombresCategories = Nombres(Categories);

template <std::size_t N>
int Index(const std::array<std::uint32_t, N> &nombres, std::string_view code)
{
    if (code.size() != 4)
        return Inconnu;
    const std::uint32_t n = Nombre(code);
    const auto trouve = std::lower_bound(nombres.begin(), nombres.end(), n);
    return trouve != nombres.end() && *trouve == n ? static_cast<int>(trouve - nombres.begin()) : Inconnu;
}
} // namespace

int IndexObjet(std::string_view code)
{
    return Index(NombresObjets, code);
}

int IndexCategorie(std::string_view code)
{
    return Index(NombresCategories, code);
}

std::string_view Objet(int index)
{
    return Objets[static_cast<std::size_t>(index)];
}

std::string_view Categorie(int index)
{
    return Categories[static_cast<std::size_t>(index)];
}

int NombreObjets()
{
    return static_cast<int>(Objets.size());
}

int NombreCategories()
{
    return static_cast<int>(Categories.size());
}

bool EstObjet(std::string_view code)
{
    return IndexObjet(code) != Inconnu;
}

bool EstCategorie(std::string_view code)
{
    return IndexCategorie(code) != Inconnu;
}

const char *Source()
{
    return "liste externe ISO 20022 de 2023";
}
} // namespace CodesExternes
