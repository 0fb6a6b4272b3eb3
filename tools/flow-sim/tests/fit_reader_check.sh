#!/usr/bin/env bash
# Writes flow-sim's FIT files (default scenario, and one of varied sizes) and checks every one
# with the official Garmin FIT SDK (tools/fit-reader); with SAMPLES (fit-writer-samples) also
# the plug-in's files built from session summaries, whose values the SDK must read as written
# below. Exit 77 (skipped) only when the SDK is not installed and npm cannot reach its registry.
#   fit_reader_check.sh FLOW_SIM SOURCE_DIR WORK_DIR [SAMPLES]
set -euo pipefail
sim=$1 src=$2 work=$3 samples=${4:-}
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

if [ -n "$samples" ]; then
  "$samples" "$work/built"
  node "$reader/check.mjs" --unique-ids --sessions "$work/built" | grep '^session ' | sed "s|$work/built/||" \
    >"$work/built.txt"
  diff -u - "$work/built.txt" <<'EOF'
session summary_1.fit sport=running sub_sport=generic start=1165816800 elapsed=3723 timer=3723 distance=10234.5 calories=712 avg_hr=151 max_hr=178 laps=1 lap_messages=1 events=2 activity_timer=3723 local=1165824123
session summary_2.fit sport=running sub_sport=treadmill start=1141342200 elapsed=2730.5 timer=2730.5 distance=undefined calories=300 avg_hr=undefined max_hr=undefined laps=1 lap_messages=1 events=2 activity_timer=2730.5 local=1141326931
session summary_3.fit sport=training sub_sport=strengthTraining start=1150477500 elapsed=3600 timer=3600 distance=undefined calories=undefined avg_hr=undefined max_hr=undefined laps=1 lap_messages=1 events=2 activity_timer=3600 local=1150488300
session summary_4.fit sport=swimming sub_sport=lapSwimming start=1152058500 elapsed=7200 timer=7200 distance=2000 calories=undefined avg_hr=undefined max_hr=140 laps=1 lap_messages=1 events=2 activity_timer=7200 local=1152085500
EOF
fi
