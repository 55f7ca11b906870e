// Writes the status report (pain.002.001.03) a bank would send back for a
// Sepafil source file: every hundredth transaction rejected, with an ISO
// reason code, now and then a text, and its amount and IBAN.
//
//   sepafil_generateur_rapport source.txt rapport.xml [rejets|complet|tous|repete]
//
// "rejets" (the default) lists the rejected transactions only, under a
// partly accepted file, as most banks answer; "complet" lists every
// transaction with its own status; "tous" rejects every transaction, one by
// one (the most a report can make Sepafil keep); "repete" rejects the first
// transaction again and again, once per source line, as a hostile report
// would (which must cost constant memory).

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Champs(const std::string &ligne)
{
    std::vector<std::string> champs(1);
    for (char c : ligne) {
        if (c == '|')
            champs.emplace_back();
        else
            champs.back().push_back(c);
    }
    return champs;
}

// The generated sources hold no "&", "<" or ">" in their ids, amounts or IBANs.
void Element(std::string &xml, const char *nom, const std::string &texte)
{
    xml += '<';
    xml += nom;
    xml += '>';
    xml += texte;
    xml += "</";
    xml += nom;
    xml += '>';
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "Usage : %s source.txt rapport.xml [rejets|complet|tous|repete]\n", argv[0]);
        return 2;
    }
    const std::string forme = argc == 4 ? argv[3] : "rejets";
    const bool complet = forme == "complet";
    const bool repete = forme == "repete";
    const bool tous = forme == "tous" || repete;
    std::ifstream source(argv[1], std::ios::binary);
    std::FILE *sortie = std::fopen(argv[2], "wb");
    if (!source || !sortie) {
        std::perror("ouverture");
        return 1;
    }
    std::vector<std::string> entete;
    std::string ligne;
    const auto lit = [&source](std::string &l) {
        if (!std::getline(source, l))
            return false;
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        return true;
    };
    for (int i = 0; i < 9 && lit(ligne); ++i)
        entete.push_back(ligne);
    const bool virement = !entete.empty() && entete[0] == "VIR";
    if (!virement && lit(ligne))
        entete.push_back(ligne);
    if (entete.size() < 9) {
        std::fprintf(stderr, "en-tête incomplet\n");
        return 1;
    }

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.002.001.03\"><CstmrPmtStsRpt>"
                      "<GrpHdr><MsgId>RAPPORT-BENCH</MsgId><CreDtTm>2024-06-01T08:00:00</CreDtTm></GrpHdr><OrgnlGrpInfAndSts>";
    Element(xml, "OrgnlMsgId", entete[1]);
    Element(xml, "OrgnlMsgNmId", virement ? "pain.001.001.03" : "pain.008.001.02");
    xml += "<GrpSts>PART</GrpSts></OrgnlGrpInfAndSts><OrgnlPmtInfAndSts>";
    Element(xml, "OrgnlPmtInfId", entete[4]);
    xml += "<PmtInfSts>PART</PmtInfSts>\n";
    static const char *const codes[] = {"AC04", "AM04", "MD01", "AC01", "MS02", "AG01", "RR04", "MD07"};
    long numero = 0;
    std::string premiere;
    while (lit(ligne)) {
        ++numero;
        if (repete && numero == 1)
            premiere = ligne;
        else if (repete)
            ligne = premiere;
        const bool rejet = tous || numero % 100 == 0;
        if (!rejet && !complet)
            continue;
        const std::vector<std::string> c = Champs(ligne);
        xml += "<TxInfAndSts>";
        Element(xml, "OrgnlEndToEndId", c[0]);
        Element(xml, "TxSts", rejet ? "RJCT" : "ACCP");
        if (rejet) {
            xml += "<StsRsnInf><Rsn>";
            Element(xml, "Cd", codes[repete ? 0 : (numero / 100) % 8]);
            xml += "</Rsn>";
            if (!repete && numero % 300 == 0)
                Element(xml, "AddtlInf", "Compte clos le 2024-05-02");
            xml += "</StsRsnInf><OrgnlTxRef><Amt><InstdAmt Ccy=\"EUR\">" + c[1] + "</InstdAmt></Amt>";
            xml += virement ? "<CdtrAcct><Id>" : "<DbtrAcct><Id>";
            Element(xml, "IBAN", c[4]);
            xml += virement ? "</Id></CdtrAcct>" : "</Id></DbtrAcct>";
            xml += "</OrgnlTxRef>";
        }
        xml += "</TxInfAndSts>\n";
        if (xml.size() > (1u << 20)) {
            std::fwrite(xml.data(), 1, xml.size(), sortie);
            xml.clear();
        }
    }
    xml += "</OrgnlPmtInfAndSts></CstmrPmtStsRpt></Document>\n";
    if (std::fwrite(xml.data(), 1, xml.size(), sortie) != xml.size() || std::fclose(sortie) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
