#!/usr/bin/env bash
# Writes flow-sim's FIT files (default scenario, and one of varied sizes) and checks every one
# with the official Garmin FIT SDK (tools/fit-reader). Exit 77 (skipped) only when the SDK is
# not installed and npm cannot reach its registry.
#   fit_reader_check.sh FLOW_SIM SOURCE_DIR WORK_DIR
set -euo pipefail
sim=$1 src=$2 work=$3
reader=$src/tools/fit-reader

command -v node >/dev/null || { echo "node is missing (run scripts/setup)"; exit 1; }
if [ ! -d "$reader/node_modules/@garmin/fitsdk" ]; then
  command -v npm >/dev/null || { echo "npm is missing (run scripts/setup)"; exit 1; }
  # Asked first, without retries: without a network, npm ci retries for minutes before failing.
  if ! npm ping --fetch-retries=0 --fetch-timeout=10000 >/dev/null 2>&1; then
    echo "SKIP: @garmin/fitsdk is not installed and npm cannot reach its registry"
    exit 77
  fi
  if ! npm ci --prefix "$reader" --no-audit --no-fund; then
    echo "npm ci failed although the registry answers"
    exit 1
  fi
fi

rm -rf "$work"
"$sim" --write-fits "$work/default"
"$sim" --write-fits "$work/sizes" --scenario "$src/tools/flow-sim/tests/fit_sizes_scenario.json" --seed 7
test "$(ls "$work/default" | wc -l)" -eq 3
test "$(ls "$work/sizes" | wc -l)" -eq 18
node "$reader/check.mjs" --unique-ids "$work/default"
node "$reader/check.mjs" --unique-ids "$work/sizes"
