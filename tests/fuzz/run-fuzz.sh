#!/usr/bin/env bash
# Runs one fuzz target for a bounded time:
#
#     run-fuzz.sh TARGET SEEDS RUN_DIR SECONDS
#
# New inputs go into a fresh copy of the seeds under RUN_DIR; the seeds
# themselves are only read. An input that fails is kept in
# RUN_DIR/artifacts to run again by hand (TARGET FILE).
set -euo pipefail
target=$1 seeds=$2 run=$3 seconds=$4
[ -d "$seeds" ] && [ -n "$(ls -A "$seeds")" ] || { echo "no seeds in $seeds" >&2; exit 1; }
rm -rf "$run"
mkdir -p "$run/corpus" "$run/artifacts"
cp -R "$seeds/." "$run/corpus/"
# 2 GB of memory and 5 s for a single input are far beyond what any
# of these inputs should take: past them it is a fault, not a slow case.
exec "$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -error_exitcode=77 -timeout_exitcode=77 -print_final_stats=1 \
    -artifact_prefix="$run/artifacts/" "$run/corpus" "$seeds"
