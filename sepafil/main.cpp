// Sepafil: converts a pipe-delimited payment file into a SEPA XML file.
//   sepafil [-D] [-V2009|-V2019] [-L] -Ssource -Ccible
//   sepafil --retour RAPPORT.xml -Ssource [--csv] [--rejets FICHIER.txt]
//   sepafil --aide | --version
// Exit code 0 when a silent run wrote the target file (or for the usage and
// the version), 1 otherwise; a bank's report read back gives 0, 1 or 2.

#include "AffichageQt.h"
#include "Erreur.h"
#include "Convertisseur.h"

#include <QByteArrayList>

int main(int argc, char **argv)
{
    QByteArrayList parametres;
    for (int i = 1; i < argc; ++i)
        parametres.append(QByteArray(argv[i]));

    TAffichageQt affichage;
    try {
        int code = -1;
        const bool reussi = LanceTraitement(parametres, affichage, &code);
        return code >= 0 ? code : (reussi ? 0 : 1);
    } catch (const std::exception &e) {
        affichage.EcritSortieErreur(MessageDe(e));
        return 1;
    }
}
