#!/bin/bash
# Converts the sample payment files of demo/sepafil/ with today's dates: the
# samples were made on 2024-05-31, and a collection date already past is
# refused. The copies (lines 3 and 6 moved to now and to the first weekday a
# week on, the rest byte for byte) and their XML go to the folder given, by
# default build/demo-sepafil/.
#   bash scripts/demo-sepafil.sh [folder]     # needs build/bin/sepafil (or $SEPAFIL)
set -euo pipefail

racine=$(cd "$(dirname "$0")/.." && pwd)
sepafil=${SEPAFIL:-$racine/build/bin/sepafil}
dossier=${1:-$racine/build/demo-sepafil}
if [ ! -x "$sepafil" ]; then
    echo "sepafil introuvable ($sepafil) : construisez-le d'abord (cmake --preset default && cmake --build --preset default)," >&2
    echo "ou donnez son chemin dans SEPAFIL." >&2
    exit 1
fi
mkdir -p "$dossier"

creation=$(date +%Y-%m-%dT%H:%M:%S)
jour=$(date -d '+7 days' +%Y-%m-%d)
# Saturdays, Sundays and the fixed TARGET holidays skipped (Easter's give a warning at most).
while [ "$(date -d "$jour" +%u)" -gt 5 ] || [[ $(date -d "$jour" +%m-%d) =~ ^(01-01|05-01|12-25|12-26)$ ]]; do
    jour=$(date -d "$jour +1 day" +%Y-%m-%d)
done

for nom in virements prelevements; do
    # Only the text of lines 3 and 6 changes: byte order mark and CR LF kept.
    LC_ALL=C sed -e "3s/^[^\r]*/$creation/" -e "6s/^[^\r]*/$jour/" "$racine/demo/sepafil/$nom.txt" >"$dossier/$nom.txt"
    "$sepafil" -L -S"$dossier/$nom.txt" -C"$dossier/$nom.xml"
    echo "$dossier/$nom.xml écrit (création $creation, date demandée $jour)"
done
"$sepafil" --verifie -L -S"$dossier/prelevements.txt"
