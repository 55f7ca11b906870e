#!/usr/bin/env bash
# Installs what is missing, builds everything twice (warnings as errors, then
# with AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test.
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

echo "== Construction avec AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan
cmake --build --preset asan -j "$paralleles"
echo "== Tests sous les sanitizers"
ctest --preset asan -j "$paralleles"

echo "== Mise en forme et liens de la documentation"
bash scripts/format.sh --check
python3 scripts/liens.py
