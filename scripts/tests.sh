#!/usr/bin/env bash
# Installs what is missing, builds everything twice (warnings as errors, then
# with AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test,
# the package's under a real systemd included (as root; a skip, exit code 77,
# outside CI only).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/dependances.sh

export QT_QPA_PLATFORM=offscreen
paralleles=$(nproc 2>/dev/null || echo 2)

echo "== Construction (avertissements = erreurs)"
cmake --preset ci
cmake --build --preset ci -j "$paralleles"
echo "== Tests"
ctest --preset ci -j "$paralleles"
echo "== Le paquet sous un vrai systemd (conteneur Debian 12)"
rm -f build-ci/quillon_*.deb
cmake --build --preset ci --target package
bash tests/e2e/systemd/TestServiceSystemd.sh build-ci/quillon_*.deb || [ $? -eq 77 ]

echo "== Construction avec AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan
cmake --build --preset asan -j "$paralleles"
echo "== Tests sous les sanitizers"
ctest --preset asan -j "$paralleles"

echo "== Mise en forme et liens de la documentation"
bash scripts/format.sh --check
python3 scripts/liens.py
