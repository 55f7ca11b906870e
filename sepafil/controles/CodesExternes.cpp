#include "CodesExternes.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace CodesExternes
{
namespace
{
// Source: ISO 20022 External Code Sets (www.iso20022.org, "External Code
// Sets"), release 2Q2026 (the quarterly publication ExternalCodeSets_2Q2026,
// version 3 of its JSON form), code sets ExternalPurpose1Code (366 codes) and
// ExternalCategoryPurpose1Code (49 codes): every code of the release, in the
// order of their characters. Checked against the export of an earlier release
// (329 and 46 codes, all of them here; the others are the codes added since,
// CRYP, TIPS, WALT, CPAY, CDIS...). A code the ISO adds later is refused until
// it is added here; the Source() below names the release in messages.
constexpr std::array<std::string_view, 366> Objets{
    "ACCT", "ACTF", "ADCS", "ADMG", "ADVA", "AEMP", "AGRT", "AIRB", "ALDS", "ALLW", "ALMY", "AMEX", "ANNI", "ANTS", "AREN", "AUCO",
    "B112", "BBSC", "BCDM", "BCFG", "BECH", "BENE", "BEXP", "BFWD", "BKDF", "BKFE", "BKFM", "BKIP", "BKPP", "BLDM", "BLDS", "BNET",
    "BNPL", "BOCE", "BOND", "BONU", "BR12", "BROK", "BUSB", "CABD", "CAEQ", "CAFI", "CARL", "CASH", "CBCR", "CBFF", "CBFR", "CBLK",
    "CBTV", "CCHD", "CCIR", "CCPC", "CCPM", "CCRD", "CCSM", "CDBL", "CDCB", "CDCD", "CDCS", "CDDP", "CDEP", "CDOC", "CDQC", "CFDI",
    "CFEE", "CGDD", "CHAR", "CHCP", "CHDF", "CHFN", "CLDS", "CLPR", "CMDT", "COLL", "COMC", "COMM", "COMP", "COMT", "CORT", "COST",
    "CPEN", "CPKC", "CPYR", "CRDS", "CRPR", "CRSP", "CRTL", "CRYP", "CSDB", "CSLP", "CVCF", "DBCR", "DBTC", "DCRD", "DEBT", "DEPD",
    "DEPT", "DERI", "DICL", "DIVD", "DMEQ", "DNTS", "DSMT", "DVPM", "ECPG", "ECPR", "ECPU", "EDUC", "EFTC", "EFTD", "ELEC", "ENRG",
    "EPAY", "EQPT", "EQTS", "EQUS", "ERPM", "ESCR", "ESTX", "ETUP", "EXPT", "EXTD", "FACT", "FAND", "FCOL", "FCPM", "FEES", "FERB",
    "FGDL", "FIXI", "FLCR", "FNET", "FORW", "FREX", "FUEL", "FUTR", "FWBC", "FWCC", "FWLV", "FWSB", "FWSC", "FXNT", "GAFA", "GAHO",
    "GAMB", "GASB", "GDDS", "GDSV", "GFRP", "GIFT", "GOVG", "GOVI", "GOVT", "GSCB", "GSTX", "GVEA", "GVEB", "GVEC", "GVED", "GWLT",
    "GYMM", "HEDG", "HLRP", "HLST", "HLTC", "HLTI", "HMMS", "HREC", "HRPS", "HSPC", "HSTX", "ICCP", "ICRF", "IDCP", "IHRP", "INBC",
    "INPC", "INPR", "INSC", "INSM", "INSU", "INTC", "INTE", "INTP", "INTX", "INVS", "IPAY", "IPCA", "IPDO", "IPEA", "IPEC", "IPEW",
    "IPPS", "IPRT", "IPU2", "IPUW", "IVPT", "LBIN", "LBRI", "LBXX", "LCOL", "LFEE", "LICF", "LIFI", "LIMA", "LMEQ", "LMFI", "LMRK",
    "LOAN", "LOAR", "LOTT", "LREB", "LREV", "LSFL", "LTCF", "MAFC", "MARF", "MARG", "MBSB", "MBSC", "MCDM", "MCFG", "MDCS", "MDEP",
    "MFSR", "MGCC", "MGSC", "MOMA", "MP2B", "MP2P", "MSVC", "MTUP", "NETT", "NITX", "NOWS", "NWCH", "NWCM", "OCCC", "OCDM", "OCFG",
    "ODPY", "OFEE", "OPBC", "OPCC", "OPSB", "OPSC", "OPTN", "OTCD", "OTHR", "OTLC", "PADD", "PAYR", "PCOM", "PDEP", "PDLN", "PEFC",
    "PENO", "PENS", "PHON", "PLDS", "PLRF", "POPE", "PPTI", "PRCP", "PRME", "PSDS", "PTSP", "PTXP", "RAPI", "RCKE", "RCPT", "RDTX",
    "REBT", "REFU", "RELG", "RENT", "REOD", "REPO", "RETL", "RHBS", "RHSV", "RIMB", "RINP", "RLWY", "RMCO", "ROYA", "RPBC", "RPCC",
    "RPNT", "RPSB", "RPSC", "RRBN", "RRCT", "RRTP", "RVPM", "RVPO", "SALA", "SASW", "SAVG", "SBSC", "SCAC", "SCIE", "SCIR", "SCRP",
    "SCVE", "SECU", "SEPI", "SERV", "SHBC", "SHCC", "SHSL", "SLDS", "SLEB", "SLOA", "SLPI", "SPLT", "SPSP", "SSBE", "STDY", "STRM",
    "SUBS", "SUPP", "SWBC", "SWCC", "SWFP", "SWPP", "SWPT", "SWRS", "SWSB", "SWSC", "SWUF", "TAXR", "TAXS", "TBAN", "TBAS", "TBBC",
    "TBCC", "TBIL", "TCSC", "TELI", "TIPS", "TLRF", "TLRR", "TMPG", "TNTP", "TOLL", "TPRI", "TPRP", "TRAD", "TRCP", "TREA", "TRFD",
    "TRNC", "TRPT", "TRVC", "TRVL", "UBIL", "UNIT", "VATX", "VIEW", "WALM", "WALS", "WALT", "WEBI", "WHLD", "WTER"};

constexpr std::array<std::string_view, 49> Categories{
    "BONU", "CASH", "CBLK", "CCRD", "CDIS", "CGWV", "CIPC", "CONC", "CORT", "CPAY", "CRYP", "CTDF", "DCRD", "DIVI", "DVPM", "EPAY",
    "FCDT", "FCIN", "FCOL", "GOVT", "GP2P", "HEDG", "ICCP", "IDCP", "INTC", "INTE", "LBOX", "LOAN", "MP2B", "MP2P", "OTHR", "PENS",
    "RPRE", "RRCT", "RVPM", "SALA", "SAVG", "SECU", "SSBE", "SUPP", "SWEP", "TAXS", "TOPG", "TRAD", "TREA", "VATX", "VOST", "WHLD",
    "ZABA"};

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
    return "liste externe ISO 20022 2Q2026";
}
} // namespace CodesExternes
