#!/usr/bin/env bash
# Rebuilds source/dist of the React starter template.
#
# The starter ships its built site so that a new project has something to
# preview before the user ever runs npm. This script installs the packages in
# a throw-away copy (node_modules never lands in resources/), runs the Vite
# build there and puts the fresh dist back. Needs node and npm with access to
# the npm registry.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
STARTER="$ROOT/resources/orvex_react_project_source/source"
MARKER='<div id="orvex-next-steps_react"></div>'

[ -f "$STARTER/package.json" ] || { echo "React starter not found at $STARTER" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# Copy the sources only: no old build, no stray node_modules.
tar -C "$STARTER" --exclude=./dist --exclude=./node_modules -cf - . | tar -C "$WORK" -xf -

echo "Installing packages in $WORK"
(cd "$WORK" && npm install --no-audit --no-fund --loglevel=error)
echo "Building"
(cd "$WORK" && npm run build)

BUILT="$WORK/dist"
[ -f "$BUILT/index.html" ] || { echo "Build produced no dist/index.html" >&2; exit 1; }

# The creation pipeline swaps the marker for the next-steps box; it comes from
# source/index.html, but a build that loses it must not ship silently.
if ! grep -qF "$MARKER" "$BUILT/index.html"; then
  echo "Marker missing after build; adding it before </body>"
  sed -i "s#</body>#  $MARKER\n  </body>#" "$BUILT/index.html"
  grep -qF "$MARKER" "$BUILT/index.html" || { echo "Could not add the marker" >&2; exit 1; }
fi
# The placeholder must survive minification, or new projects keep the
# template's name.
grep -rqF CURRENT_PROJECT "$BUILT/assets" || { echo "CURRENT_PROJECT missing from the bundle" >&2; exit 1; }

rm -rf "$STARTER/dist"
cp -R "$BUILT" "$STARTER/dist"
echo "React starter dist rebuilt:"
(cd "$STARTER/dist" && find . -type f | sort)
