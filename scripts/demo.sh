#!/usr/bin/env bash
# Demo shop: builds the project, installs the price-check controller with a
# SCANTECH kiosk and about twenty articles under build/demo/, and runs it
# until Ctrl+C. Extra arguments go to tarivue (e.g. -T for the frames).
set -euo pipefail
cd "$(dirname "$0")/.."
racine=$(pwd)

bash scripts/dependances.sh
cmake --preset default
cmake --build --preset default

# The installation: the program next to its QUILLON.INI (read from the
# program's own folder), whose CHEMIN_SERVEUR names the suite base folder,
# build/demo itself; the dossier DEMO in "$DEMO".
installation="$racine/build/demo"
dossier="$installation/\$DEMO"
rm -rf "$installation"
mkdir -p "$dossier"
cp build/bin/tarivue "$installation/"
printf '[COMMUN]\r\nCHEMIN_SERVEUR=%s\r\n' "$installation" > "$installation/QUILLON.INI"
cp demo/Quillon_Borne.ini "$installation/"
cp paquet/PREFERENCES.INI "$dossier/"   # the template the package installs

# Promotion dates are written relative to today: {J}, {J-2}, {J+5}...
articles="$installation/articles.csv"
cp demo/articles.csv "$articles"
for marque in $(grep -o '{J[-+0-9]*}' demo/articles.csv | sort -u); do
  decalage=${marque#\{J}
  decalage=${decalage%\}}
  jour=$(date -d "${decalage:-0} days" +%F)
  sed -i "s/$marque/$jour/g" "$articles"
done
build/bin/tarivue-articles importe "$dossier" "$articles"

if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Pas d'affichage : le contrôleur tourne sans fenêtre visible (QT_QPA_PLATFORM=offscreen)."
  export QT_QPA_PLATFORM=offscreen
fi

# The controller holds port 9000 alone: the SCANTECH kiosk, which receives
# on 9000 too, is simulated in a network namespace of its own (root: sudo
# only for another account, since a fresh Debian's root has no sudo).
simulateur="$racine/scripts/borne-isolee.sh"
[ "$(id -u)" -eq 0 ] || simulateur="sudo $simulateur"
cat <<TEXTE

Contrôleur de prix de démonstration (borne SCANTECH, port UDP 9000), dossier DEMO.
Son historique s'affiche ci-dessous ; Ctrl+C pour l'arrêter.
Depuis un second terminal, scannez par exemple :
  $simulateur --code 2000000000077 --prefixe F --cr     (article normal)
  $simulateur --code 2000000000282                      (en promotion)
  $simulateur --code 2801234005001                      (comté, étiquette de 500 g)
  $simulateur --code 2112345001104                      (baguette, étiquette prix 1,10 €)
  $simulateur --code 2200012012505                      (plateau, étiquette prix 12,50 €)
  $simulateur --code 10008                              (code interne, libellé accentué)
  $simulateur --code 2000000009995                      (code inconnu)
  $simulateur --aide
  $simulateur --retire                                  (retire l'espace réseau de la borne)

TEXTE

exec "$installation/tarivue" -DDEMO -A -E "$@"
