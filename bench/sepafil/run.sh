#!/usr/bin/env bash
# Times Sepafil on generated source files of credit transfers and direct
# debits, in both message versions (2009, 2019): wall time, CPU time, peak
# memory (max RSS), and two yardsticks measured in the same run:
#   - the floor: reading the source and writing as many bytes as Sepafil's
#     output to disk with dd, flushed (fsync) as Sepafil flushes its target;
#   - the peer: the npm package "sepa" (JavaScript) converting the same file,
#     where it can (up to 1,000,000 transactions; it cannot build a file of
#     1,100,000 debits or more), when node and npm are installed.
#   bench/sepafil/run.sh [counts, comma-separated] [build folder]
# Defaults: 1000000,10000000 and build. The build folder must hold
# bin/sepafil and bin/sepafil_generateur:
#   cmake --preset default && cmake --build --preset default
set -euo pipefail
cd "$(dirname "$0")/../.."
racine=$(pwd)

nombres=${1:-1000000,10000000}
construction=${2:-build}
sepafil="$construction/bin/sepafil"
generateur="$construction/bin/sepafil_generateur"
for f in "$sepafil" "$generateur"; do
  [ -x "$f" ] || { echo "introuvable : $f (construire d'abord)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time manquant (paquet Debian : time)" >&2; exit 1; }

# The peer, installed once into the build folder (package pinned).
pair=""
if command -v node > /dev/null && command -v npm > /dev/null; then
  modules="$racine/$construction/pair-js"
  if [ ! -d "$modules/node_modules/sepa" ]; then
    mkdir -p "$modules"
    npm install --prefix "$modules" --no-audit --no-fund --silent sepa@3.0.0 > /dev/null 2>&1 || true
  fi
  [ -d "$modules/node_modules/sepa" ] && pair="$modules/node_modules"
fi
[ -n "$pair" ] || echo "pair JavaScript absent (node et npm manquants, ou npm injoignable) : colonnes vides" >&2

dossier=$(mktemp -d /tmp/sepafil-bench.XXXXXX)
trap 'rm -rf "$dossier"' EXIT

. "$(dirname "$0")/mesure.sh"

charge_debut=$(cut -d' ' -f1 /proc/loadavg)
printf '%-5s %-5s %11s %8s %8s %8s %8s %8s %8s %8s %9s %9s %9s\n' \
  genre norme transactions "src Mo" "xml Mo" "durée s" "CPU s" "RSS Mo" "plancher" "/planch." "pair s" "pair Mo" "pair/nous"
for nombre in ${nombres//,/ }; do
  for genre in VIR PRE; do
    source="$dossier/$genre.txt"
    "$generateur" "$genre" "$nombre" "$source"
    sync
    for norme in 2009 2019; do
      cible="$dossier/$genre.xml"
      # Warm the page cache as an accountant's freshly exported file would be.
      cat "$source" > /dev/null
      /usr/bin/time -v -o "$dossier/time.txt" "$sepafil" "-S$source" "-C$cible" "-V$norme" 2> /dev/null
      read -r duree cpu rss < <(mesure "$dossier/time.txt")
      taille_source=$(stat -c %s "$source")
      taille_sortie=$(stat -c %s "$cible")
      rm -f "$cible"
      # The floor: the same bytes read and written, flushed to disk.
      debut=$(date +%s.%N)
      cat "$source" > /dev/null
      head -c "$taille_sortie" /dev/zero | dd of="$dossier/plancher" bs=1M conv=fsync iflag=fullblock status=none
      plancher=$(awk -v a="$debut" -v b="$(date +%s.%N)" 'BEGIN {printf "%.2f", b - a}')
      rm -f "$dossier/plancher"
      pair_duree="-"; pair_rss="-"; pair_ratio="-"
      if [ -n "$pair" ] && [ "$nombre" -le 1000000 ]; then
        if NODE_OPTIONS=--max-old-space-size=16384 /usr/bin/time -v -o "$dossier/time.txt" \
             node bench/sepafil/pair.cjs "$pair" "$genre" "$norme" "$source" "$dossier/pair.xml" > /dev/null 2>&1; then
          read -r pair_duree _ pair_rss < <(mesure "$dossier/time.txt")
          pair_ratio=$(awk -v p="$pair_duree" -v d="$duree" 'BEGIN {printf "%.0f", (d > 0 ? p/d : 0)}')
        else
          pair_duree="échec"
        fi
        rm -f "$dossier/pair.xml"
      fi
      awk -v g="$genre" -v v="$norme" -v n="$nombre" -v s="$taille_source" -v o="$taille_sortie" -v d="$duree" \
          -v c="$cpu" -v r="$rss" -v p="$plancher" -v pd="$pair_duree" -v pr="$pair_rss" -v px="$pair_ratio" 'BEGIN {
        printf "%-5s %-5s %11d %8.1f %8.1f %8.2f %8.2f %8.1f %8.2f %8.1f %9s %9s %9s\n",
               g, v, n, s/1e6, o/1e6, d, c, r, p, (p > 0 ? d/p : 0), pd, pr, px }'
    done
    rm -f "$source"
  done
done
echo "charge moyenne de la machine (1 min) : $charge_debut au début, $(cut -d' ' -f1 /proc/loadavg) à la fin ($(nproc) cœurs)"
