#pragma once

// Helpers of the Sepafil tests: files in a temporary folder, an XML file read
// back as an indented tree, a recording display, and running a program.

#include "Affichage.h"
#include "Convertisseur.h"
#include "Impression.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OutilsSepafil
{
inline QByteArray Lit(const QString &chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline void Ecrit(const QString &chemin, const QByteArray &octets)
{
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << chemin.toStdString();
    ASSERT_EQ(f.write(octets), octets.size());
}

inline QStringList Contenu(const QString &dossier)
{
    return QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// An XML document as an indented tree: one element per line, indented one
// blank per depth, "name" for a container, "name=text" for a leaf, attributes
// as " [name=value]". `Blancs` counts the whitespace-only texts found between
// elements; `Espaces` lists every namespace an element lives in.
struct TArbre {
    QString Texte;
    QString Erreur;
    int Blancs = 0;
    QStringList Espaces;
    QStringList DeclarationsDocument; // "prefix=uri" on the document element
};

inline TArbre Analyse(const QByteArray &xml)
{
    struct Noeud {
        QString Entete;
        QString Texte;
        std::vector<Noeud> Enfants;
    };
    TArbre arbre;
    QXmlStreamReader lecteur(xml);
    std::vector<Noeud> pile;
    Noeud racine;
    std::function<void(const Noeud &, int)> imprime = [&](const Noeud &n, int profondeur) {
        arbre.Texte += QString(profondeur, QLatin1Char(' ')) + n.Entete;
        if (n.Enfants.empty())
            arbre.Texte += QLatin1Char('=') + n.Texte;
        arbre.Texte += QLatin1Char('\n');
        for (const Noeud &e : n.Enfants)
            imprime(e, profondeur + 1);
    };
    while (!lecteur.atEnd()) {
        lecteur.readNext();
        if (lecteur.isStartElement()) {
            Noeud n;
            n.Entete = lecteur.name().toString();
            for (const QXmlStreamAttribute &a : lecteur.attributes())
                n.Entete += QStringLiteral(" [%1=%2]").arg(a.qualifiedName().toString(), a.value().toString());
            if (!arbre.Espaces.contains(lecteur.namespaceUri().toString()))
                arbre.Espaces << lecteur.namespaceUri().toString();
            if (pile.empty())
                for (const QXmlStreamNamespaceDeclaration &d : lecteur.namespaceDeclarations())
                    arbre.DeclarationsDocument << d.prefix().toString() + QLatin1Char('=') + d.namespaceUri().toString();
            pile.push_back(n);
        } else if (lecteur.isEndElement()) {
            Noeud n = pile.back();
            pile.pop_back();
            if (pile.empty())
                racine = n;
            else
                pile.back().Enfants.push_back(n);
        } else if (lecteur.isCharacters() && !pile.empty()) {
            if (lecteur.isWhitespace() && !pile.back().Enfants.empty())
                ++arbre.Blancs;
            pile.back().Texte += lecteur.text().toString();
        }
    }
    if (lecteur.hasError()) {
        arbre.Erreur = lecteur.errorString();
        return arbre;
    }
    imprime(racine, 0);
    return arbre;
}

// The subtree of the first element `nom` (at any depth), re-indented from 0.
inline QString SousArbre(const QString &arbre, const QString &nom)
{
    const QStringList lignes = arbre.split(QLatin1Char('\n'));
    QString resultat;
    int profondeur = -1;
    for (const QString &ligne : lignes) {
        const int retrait = static_cast<int>(ligne.size() - QString(ligne).remove(QRegularExpression(QStringLiteral("^ +"))).size());
        const QString corps = ligne.mid(retrait);
        if (profondeur < 0) {
            if (corps == nom || corps.startsWith(nom + QLatin1Char('=')) || corps.startsWith(nom + QLatin1Char(' ')))
                profondeur = retrait;
            else
                continue;
        } else if (retrait <= profondeur || ligne.isEmpty()) {
            break;
        }
        resultat += QString(retrait - profondeur, QLatin1Char(' ')) + corps + QLatin1Char('\n');
    }
    return resultat;
}

// Records every call in order: "Erreur: text", "Information: text",
// "Principale", and the standard error lines apart.
class TAffichageEnregistre : public IAffichage
{
public:
    QStringList Fenetres;
    QStringList SortieErreur;
    QString Sortie;
    // What the operator does in the main window; by default one press of "Traiter".
    std::function<void(TConvertisseur &)> DansFichePrincipale = [](TConvertisseur &f) { f.Run(); };

    void AfficheErreur(const QString &texte) override { Fenetres << QStringLiteral("Erreur: ") + texte; }
    void AfficheInformation(const QString &texte) override { Fenetres << QStringLiteral("Information: ") + texte; }
    void MontreFichePrincipale(TConvertisseur &fiche) override
    {
        Fenetres << QStringLiteral("Principale");
        DansFichePrincipale(fiche);
    }
    void EcritSortieErreur(const QString &ligne) override { SortieErreur << ligne; }
    void EcritSortie(const QString &texte) override { Sortie += texte; }
};

// Runs a program with exactly the environment `env`, standard error captured.
// Returns its exit code (-1 when it did not exit normally).
inline int Execute(const std::vector<std::string> &arguments, const std::vector<std::string> &env, std::string &erreurs)
{
    char modele[] = "/tmp/sepafil-stderr-XXXXXX";
    const int fdErreur = ::mkstemp(modele);
    if (fdErreur < 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fdErreur, 2);
        const int nul = ::open("/dev/null", O_RDWR);
        ::dup2(nul, 0);
        ::dup2(nul, 1);
        std::vector<char *> argv;
        for (const std::string &a : arguments)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (const std::string &e : env)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int etat = 0;
    ::waitpid(pid, &etat, 0);
    ::close(fdErreur);
    erreurs = Lit(QString::fromLocal8Bit(modele)).toStdString();
    ::unlink(modele);
    return WIFEXITED(etat) ? WEXITSTATUS(etat) : -1;
}

// The environment of a machine with no display at all.
inline std::vector<std::string> EnvironnementSansAffichage()
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string v(*e);
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        env.push_back(v);
    }
    return env;
}
} // namespace OutilsSepafil
