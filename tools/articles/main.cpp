#include "OutilArticles.h"

#include <QCoreApplication>
#include <QTextStream>

#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream sortie(stdout);
    QTextStream erreurs(stderr);
    // The progress of an import shows on a terminal only.
    return ExecuteOutilArticles(QCoreApplication::arguments().mid(1), sortie, erreurs, ::isatty(STDERR_FILENO) == 1);
}
