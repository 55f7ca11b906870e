#!/usr/bin/env bash
# Times `sepafil --retour` reading a bank's status report against its source,
# beside the conversion of the same source in the same run: wall time, CPU
# time and peak memory (max RSS) of each, and the ratio of the two times.
# Four reports per count: the rejected transactions only (one in a hundred,
# under a partly accepted file, as most banks answer), every transaction with
# its own status, and every transaction rejected one by one (the most a
# report can make Sepafil keep in memory), and the first transaction rejected
# again once per line (`repete`, a hostile report: constant memory, linear
# time); then a source whose end-to-end ids
# are all NOTPROVIDED, every one rejected with its amount and IBAN (the
# matching by amount, which must stay linear), against its own conversion.
#   bench/sepafil/retour.sh [counts, comma-separated] [build folder]
# Defaults: 100000,1000000 and build. The build folder must hold bin/sepafil,
# bin/sepafil_generateur and bin/sepafil_generateur_rapport.
set -euo pipefail
cd "$(dirname "$0")/../.."

nombres=${1:-100000,1000000}
construction=${2:-build}
sepafil="$construction/bin/sepafil"
for f in "$sepafil" "$construction/bin/sepafil_generateur" "$construction/bin/sepafil_generateur_rapport"; do
  [ -x "$f" ] || { echo "introuvable : $f (construire d'abord)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time manquant (paquet Debian : time)" >&2; exit 1; }

dossier=$(mktemp -d /tmp/sepafil-retour.XXXXXX)
trap 'rm -rf "$dossier"' EXIT

. "$(dirname "$0")/mesure.sh"

charge_debut=$(cut -d' ' -f1 /proc/loadavg)
printf '%11s %-8s %9s %8s %8s %8s %10s %8s %8s %9s\n' \
  transactions rapport "xml Mo" "durée s" "CPU s" "RSS Mo" "conv. s" "conv. CPU" "conv. Mo" "/conv."
for nombre in ${nombres//,/ }; do
  source="$dossier/source.txt"
  "$construction/bin/sepafil_generateur" VIR "$nombre" "$source"
  cat "$source" > /dev/null
  /usr/bin/time -v -o "$dossier/time.txt" "$sepafil" "-S$source" "-C$dossier/cible.xml" 2> /dev/null
  read -r conv_duree conv_cpu conv_rss < <(mesure "$dossier/time.txt")
  rm -f "$dossier/cible.xml"
  for forme in rejets complet tous repete; do
    rapport="$dossier/rapport.xml"
    "$construction/bin/sepafil_generateur_rapport" "$source" "$rapport" "$forme"
    cat "$source" "$rapport" > /dev/null
    code=0
    /usr/bin/time -v -o "$dossier/time.txt" "$sepafil" --retour "$rapport" "-S$source" > "$dossier/sortie.txt" 2> /dev/null || code=$?
    # Transactions are rejected: exit code 1 is the expected one.
    [ "$code" -eq 1 ] || { echo "sepafil --retour : code de sortie $code" >&2; exit 1; }
    read -r duree cpu rss < <(mesure "$dossier/time.txt")
    awk -v n="$nombre" -v f="$forme" -v x="$(stat -c %s "$rapport")" -v d="$duree" -v c="$cpu" -v r="$rss" \
        -v cd="$conv_duree" -v cc="$conv_cpu" -v cr="$conv_rss" 'BEGIN {
      printf "%11d %-8s %9.1f %8.2f %8.2f %8.1f %10.2f %8.2f %8.1f %9.2f\n", n, f, x/1e6, d, c, r, cd, cc, cr, (cd > 0 ? d/cd : 0) }'
    rm -f "$rapport"
  done
  # No end-to-end id at all: NOTPROVIDED on every line.
  awk -F'|' -v OFS='|' 'NR > 9 { $1 = "NOTPROVIDED" } { print }' "$source" > "$dossier/np.txt"
  mv "$dossier/np.txt" "$source"
  /usr/bin/time -v -o "$dossier/time.txt" "$sepafil" "-S$source" "-C$dossier/cible.xml" 2> /dev/null
  read -r conv_duree conv_cpu conv_rss < <(mesure "$dossier/time.txt")
  rm -f "$dossier/cible.xml"
  rapport="$dossier/rapport.xml"
  "$construction/bin/sepafil_generateur_rapport" "$source" "$rapport" tous
  code=0
  /usr/bin/time -v -o "$dossier/time.txt" "$sepafil" --retour "$rapport" "-S$source" > "$dossier/sortie.txt" 2> /dev/null || code=$?
  [ "$code" -eq 1 ] || { echo "sepafil --retour (NOTPROVIDED) : code de sortie $code" >&2; exit 1; }
  read -r duree cpu rss < <(mesure "$dossier/time.txt")
  awk -v n="$nombre" -v x="$(stat -c %s "$rapport")" -v d="$duree" -v c="$cpu" -v r="$rss" \
      -v cd="$conv_duree" -v cc="$conv_cpu" -v cr="$conv_rss" 'BEGIN {
    printf "%11d %-8s %9.1f %8.2f %8.2f %8.1f %10.2f %8.2f %8.1f %9.2f\n", n, "notprov.", x/1e6, d, c, r, cd, cc, cr, (cd > 0 ? d/cd : 0) }'
  rm -f "$rapport" "$source"
done
echo "charge moyenne de la machine (1 min) : $charge_debut au début, $(cut -d' ' -f1 /proc/loadavg) à la fin ($(nproc) cœurs)"
