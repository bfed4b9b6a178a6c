#!/bin/sh
# Writes the LAZ fixtures with WRITE_FIXTURES into FOLDER and decodes each
# with laz-perf, installed in MODULES (the test command installs it there):
# the fixtures of items of version 2 only, the version laz-perf reads.
# Usage: run.sh WRITE_FIXTURES FOLDER MODULES
set -e
if [ ! -d "$3/laz-perf" ]; then
  echo "laz-perf is not installed in $3: scripts/test installs it"
  exit 77
fi
rm -rf "$2"
mkdir -p "$2"
"$1" "$2"
NODE_PATH="$3" node "$(dirname "$0")/check.js" "$2"
