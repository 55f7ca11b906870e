#!/usr/bin/env bash
# Lays out the C++ sources as .clang-format says (clang-format, Debian
# package clang-format).
#   bash scripts/format.sh            rewrites the files that differ
#   bash scripts/format.sh --check    lists them and fails, writing nothing
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
  echo "clang-format introuvable (paquet Debian clang-format)" >&2
  exit 2
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t fichiers < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t fichiers < <(find plateforme tarivue sepafil tools tests bench -name '*.cpp' -o -name '*.h' | sort)
fi

if [ "${1:-}" = "--check" ]; then
  ecarts=0
  for f in "${fichiers[@]}"; do
    if ! clang-format --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
      echo "mise en forme à refaire : $f" >&2
      ecarts=$((ecarts + 1))
    fi
  done
  if [ "$ecarts" -gt 0 ]; then
    echo "$ecarts fichier(s) sur ${#fichiers[@]} ne suivent pas .clang-format : bash scripts/format.sh les remet en forme." >&2
    exit 1
  fi
  echo "Mise en forme conforme (${#fichiers[@]} fichiers)."
else
  clang-format --style=file -i "${fichiers[@]}"
fi
