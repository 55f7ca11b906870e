#!/usr/bin/env bash
# The article import's benchmarks, each in one run.
#   bench/tarivue/articles/run.sh [number of articles] [build folder]
#     tarivue-articles importe beside sqlite3's own .import of the same file
#     into the same table (key and index included), on two files: the
#     generator's shuffled one, and one with ascending codes and every label
#     quoted with a ";" and accents inside (--croissant). Wall time, CPU time
#     and peak memory (max RSS) of each, and their ratios.
#   bench/tarivue/articles/run.sh publication [build folder]
#     bench_tarivue_publication: 1,000,000 prices published into the live
#     base while a kiosk scans every 20 ms, in a network namespace of its own
#     (it binds port 9000; needs root for unshare).
# The build folder (default: build) must hold the programs:
# cmake --preset default && cmake --build --preset default
set -euo pipefail
cd "$(dirname "$0")/../../.."

if [ "${1:-}" = publication ]; then
  construction=${2:-build}
  bench="$construction/bin/bench_tarivue_publication"
  [ -x "$bench" ] || { echo "introuvable : $bench (construire d'abord)" >&2; exit 1; }
  exec unshare -n sh -c "ip link set lo up && exec '$bench' '$construction/bin/tarivue-articles'"
fi

nombre=${1:-1000000}
construction=${2:-build}
outil="$construction/bin/tarivue-articles"
generateur="$construction/bin/tarivue_articles_generateur"
for f in "$outil" "$generateur"; do
  [ -x "$f" ] || { echo "introuvable : $f (construire d'abord)" >&2; exit 1; }
done
for p in /usr/bin/time sqlite3; do
  command -v "$p" > /dev/null || { echo "$p manquant (paquets Debian : time, sqlite3)" >&2; exit 1; }
done

dossier=$(mktemp -d /tmp/articles-bench.XXXXXX)
trap 'rm -rf "$dossier"' EXIT

# Wall time and CPU time (user + system) in seconds, max RSS in MB, from
# /usr/bin/time -v. On a machine that other work keeps busy the CPU time tells
# the two apart better than the wall time.
mesure() {
  awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; d=s}
              /User time/ {u=$2} /System time/ {y=$2}
              /Maximum resident set size/ {r=$2*1024/1e6}
              END {printf "%.2f %.2f %.1f", d, u+y, r}' "$1"
}

compare() { # title, generator options
  local titre=$1; shift
  local csv="$dossier/articles.csv"
  "$generateur" "$@" "$nombre" "$csv"
  cat "$csv" > /dev/null   # page cache warm for both
  rm -f "$dossier"/*.db*
  # sqlite3: the empty table as tarivue-articles creates it, then .import.
  "$outil" cree "$dossier/sqlite3.db" > /dev/null
  /usr/bin/time -v -o "$dossier/t1.txt" sqlite3 "$dossier/sqlite3.db" \
    -cmd '.mode csv' -cmd '.separator ;' ".import --skip 1 $csv ARTICLE"
  read -r d1 c1 r1 <<< "$(mesure "$dossier/t1.txt")"
  /usr/bin/time -v -o "$dossier/t2.txt" "$outil" importe "$dossier/tarivue.db" "$csv" > /dev/null
  read -r d2 c2 r2 <<< "$(mesure "$dossier/t2.txt")"
  n1=$(sqlite3 "$dossier/sqlite3.db" 'SELECT count(*) FROM ARTICLE')
  n2=$(sqlite3 "$dossier/tarivue.db" 'SELECT count(*) FROM ARTICLE')
  printf '\n%s : %s articles, fichier de %.1f Mo\n' "$titre" "$nombre" "$(awk -v s="$(stat -c %s "$csv")" 'BEGIN {print s/1e6}')"
  printf '%-28s %10s %9s %14s %10s\n' "import" "durée (s)" "CPU (s)" "RSS max (Mo)" "articles"
  printf '%-28s %10s %9s %14s %10s\n' "sqlite3 .import" "$d1" "$c1" "$r1" "$n1"
  printf '%-28s %10s %9s %14s %10s\n' "tarivue-articles importe" "$d2" "$c2" "$r2" "$n2"
  awk -v a="$d1" -v b="$d2" -v c="$c1" -v e="$c2" -v r="$r2" 'BEGIN {
    printf "rapport des durées : %.2f, du temps CPU : %.2f (objectif : au plus 1.2) ; RSS max : %.1f Mo (objectif : au plus 64)\n", (a > 0 ? b/a : 0), (c > 0 ? e/c : 0), r }'
}

compare "Codes mélangés" 
compare "Codes croissants, libellés entre guillemets" --croissant
