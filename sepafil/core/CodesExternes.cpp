#include "CodesExternes.h"

#include <algorithm>
#include <array>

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
} // namespace

bool EstObjet(std::string_view code)
{
    return std::binary_search(Objets.begin(), Objets.end(), code);
}

bool EstCategorie(std::string_view code)
{
    return std::binary_search(Categories.begin(), Categories.end(), code);
}

const char *Source()
{
    return "liste externe ISO 20022 de 2023";
}
} // namespace CodesExternes
