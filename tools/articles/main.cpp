#include "OutilArticles.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream sortie(stdout);
    QTextStream erreurs(stderr);
    return ExecuteOutilArticles(QCoreApplication::arguments().mid(1), sortie, erreurs);
}
