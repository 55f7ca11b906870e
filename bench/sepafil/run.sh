#!/usr/bin/env bash
# Times Sepafil on 1,000,000 credit transfers and 1,000,000 direct debits:
# wall time, peak memory (max RSS) and output bytes per second.
#   bench/sepafil/run.sh [number of transactions] [build folder]
# The build folder (default: build) must hold bin/sepafil and
# bin/sepafil_generateur: cmake --preset default && cmake --build --preset default
set -euo pipefail
cd "$(dirname "$0")/../.."

nombre=${1:-1000000}
construction=${2:-build}
sepafil="$construction/bin/sepafil"
generateur="$construction/bin/sepafil_generateur"
for f in "$sepafil" "$generateur"; do
  [ -x "$f" ] || { echo "introuvable : $f (construire d'abord)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time manquant (paquet Debian : time)" >&2; exit 1; }

dossier=$(mktemp -d /tmp/sepafil-bench.XXXXXX)
trap 'rm -rf "$dossier"' EXIT

printf '%-12s %12s %12s %9s %12s %10s %12s\n' "genre" "source (Mo)" "sortie (Mo)" "durée (s)" "RSS max (Mo)" "RSS/source" "sortie Mo/s"
for genre in VIR PRE; do
  source="$dossier/$genre.txt"
  cible="$dossier/$genre.xml"
  "$generateur" "$genre" "$nombre" "$source"
  sync
  # Warm the page cache as an accountant's freshly exported file would be.
  cat "$source" > /dev/null
  /usr/bin/time -v -o "$dossier/time.txt" "$sepafil" "-S$source" "-C$cible"
  duree=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; print s}' "$dossier/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$dossier/time.txt")
  taille_source=$(stat -c %s "$source")
  taille_sortie=$(stat -c %s "$cible")
  awk -v g="$genre" -v s="$taille_source" -v o="$taille_sortie" -v d="$duree" -v r="$rss" 'BEGIN {
    printf "%-12s %12.1f %12.1f %9.2f %12.1f %10.2f %12.0f\n", g, s/1e6, o/1e6, d, r*1024/1e6, r*1024/s, (d > 0 ? o/1e6/d : 0) }'
  rm -f "$cible" "$source"
done
