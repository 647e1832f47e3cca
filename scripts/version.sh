#!/usr/bin/env bash
# Prints the version written in project(VERSION) in CMakeLists.txt, the one
# place it lives. "version.sh sync" also copies it into web/package.json and
# its lock file, touching them only when they differ.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(Ondaria VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "version.sh: no project(Ondaria VERSION x.y.z) line in CMakeLists.txt" >&2; exit 1; }
if [ "${1:-}" = sync ]; then
  page_version=$(node -p 'require("./web/package.json").version')
  if [ "$page_version" != "$version" ]; then
    npm --prefix web version "$version" --no-git-tag-version --allow-same-version >/dev/null
    echo "version.sh: web/package.json $page_version -> $version" >&2
  fi
fi
echo "$version"
