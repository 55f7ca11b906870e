#!/usr/bin/env bash
# Times Sepafil on generated sources with and without named fields on every
# line (RF, ULTIME, OBJET, CATEGORIE, DATE, and for debits ANCIEN_MANDAT),
# in the same run: wall time, CPU time, peak memory, and the ratio of the
# wall times. DATE is line 6's, so both files have one block; a third run
# spreads the lines over three dates (three blocks, one reading each).
#   bench/sepafil/champs_nommes.sh [count, default 1000000] [build folder, default build]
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
dossier=$(mktemp -d /tmp/sepafil-champs.XXXXXX)
trap 'rm -rf "$dossier"' EXIT
. "$(dirname "$0")/mesure.sh"

# nommes <source> <header lines> <positional fields> <date|3dates> <fields> > <target>
nommes() {
  # The three dates: line 6's and the next two days, so that a debit's stay
  # ahead of today as line 6 is.
  local d6
  d6=$(sed -n '6{s/\r$//;p;q}' "$1")
  local trois="$d6 $(date -d "$d6 +1 day" +%F) $(date -d "$d6 +2 day" +%F)"
  awk -v entete="$2" -v positions="$3" -v dates="$4" -v champs="$5" -v jours="$trois" '
    BEGIN { FS = "|"; OFS = "|"; ORS = "\r\n"; split(jours, trois, " ") }
    { sub(/\r$/, "") }
    NR <= entete { if (NR == 6) date6 = $0; print; next }
    {
      ligne = $0
      for (k = NF; k < positions; ++k) ligne = ligne "|"
      date = dates == "3dates" ? trois[NR % 3 + 1] : date6
      print ligne "|" champs "|DATE=" date "|ANCIEN=" NR
    }' "$1" | sed 's/|ANCIEN=\([0-9]*\)\r$/'"$6"'\r/'
}

# The XML grows with the fields (about 1.7 times): beside the ratios of the
# wall and CPU times, the XML's size and the ratio of the CPU time per byte
# written, so that a slower run that writes more is told apart.
printf '%-5s %-12s %11s %8s %8s %8s %8s %8s %8s %10s\n' genre champs transactions "durée s" "CPU s" "RSS Mo" "XML Mo" "/sans" "CPU/sans" "CPU/octet"
for genre in VIR PRE; do
  source="$dossier/$genre.txt"
  "$generateur" "$genre" "$nombre" "$source"
  if [ "$genre" = VIR ]; then
    entete=9 positions=10 champs="RF=RF18539007547034|ULTIME=Mairie de Lyon|OBJET=SALA|CATEGORIE=SALA" fin=''
  else
    entete=10 positions=13 champs="RF=RF18539007547034|ULTIME=Mairie de Lyon|OBJET=SUPP|CATEGORIE=SUPP" fin='|ANCIEN_MANDAT=ANCIEN-\1'
  fi
  nommes "$source" $entete $positions date "$champs" "$fin" > "$dossier/$genre-nommes.txt"
  nommes "$source" $entete $positions 3dates "$champs" "$fin" > "$dossier/$genre-3dates.txt"
  sans=""
  for cas in sans nommes 3dates; do
    fichier=$source
    [ "$cas" = sans ] || fichier="$dossier/$genre-$cas.txt"
    cat "$fichier" > /dev/null
    /usr/bin/time -v -o "$dossier/time.txt" "$sepafil" "-S$fichier" "-C$dossier/cible.xml" -V2019 2> "$dossier/erreurs.txt" \
      || { echo "échec de la conversion ($genre, $cas) :" >&2; head -5 "$dossier/erreurs.txt" >&2; exit 1; }
    read -r duree cpu rss < <(mesure "$dossier/time.txt")
    octets=$(stat -c %s "$dossier/cible.xml")
    [ -n "$sans" ] || { sans=$duree cpusans=$cpu octetssans=$octets; }
    printf '%-5s %-12s %11s %8s %8s %8s %8s %8s %8s %10s\n' "$genre" "$cas" "$nombre" "$duree" "$cpu" "$rss" \
      "$(awk -v o="$octets" 'BEGIN { printf "%.1f", o / 1e6 }')" \
      "$(awk -v a="$duree" -v b="$sans" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" \
      "$(awk -v a="$cpu" -v b="$cpusans" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" \
      "$(awk -v a="$cpu" -v b="$cpusans" -v o="$octets" -v p="$octetssans" 'BEGIN { printf "%.2f", (b > 0 && o > 0 ? (a / o) / (b / p) : 0) }')"
    rm -f "$dossier/cible.xml"
  done
done
