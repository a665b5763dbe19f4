#!/usr/bin/env bash
# Resident memory of the service after a first start, where every dictionary cache is compiled
# in the process, beside that of a warm start over the caches the first one wrote, in one run.
# Each start is left until it has settled: the other schemes build in the background after
# "service-ready", with pauses (reading files) that wait_quiet's half second can take for the end,
# so here the service must use at most two ticks of CPU in each of three seconds in a row (at most
# a minute). Then /proc/PID/status and smaps_rollup are read.
#
#   bench/first_start_resident.sh [native|mingw] [RUNS]   (the preset's build must exist and is
#                                                         only read; 3 runs, median; each run
#                                                         starts from a fresh user data folder)
#
# The machine is shared: the load is printed with the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${2:-3}
source bench/service_setup.sh "${1:-native}"
source bench/figures_lib.sh
config=$'[schema]\nactive = "wubi86"\n[input.default]\nchinese_mode = true\n'

# Prints "rss_kB anon_kB file_kB private_dirty_kB" of process $1.
resident() {
  local status smaps
  status=$(status_kb "$1")
  smaps=$(awk '/^Private_Dirty:/ { print $2 }' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0)
  echo "$status ${smaps:-0}"
}
# Starts the service, waits until it has settled, measures it and ends it.
measured_start() {
  start_service "$config"
  wait_calm "$service" 1 2 3 60
  resident "$service"
  kill "$service" 2>/dev/null || true
  wait "$service" 2>/dev/null || true
  service=
}

: >"$tmp/first"
: >"$tmp/warm"
for ((r = 0; r < runs; r++)); do
  rm -rf "$tmp/app/userdata"
  mkdir -p "$tmp/app/userdata"
  measured_start >>"$tmp/first"
  measured_start >>"$tmp/warm"
done

column_mb() { awk -v c="$2" '{ print $c / 1024 }' "$1" | median; }
echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores; $preset build, median of $runs runs"
for kind in first warm; do
  printf '%-5s start: resident %6.1f MB (anon %6.1f, file %6.1f, private dirty %6.1f)\n' "$kind" \
    "$(column_mb "$tmp/$kind" 1)" "$(column_mb "$tmp/$kind" 2)" "$(column_mb "$tmp/$kind" 3)" "$(column_mb "$tmp/$kind" 4)"
done
awk -v f="$(column_mb "$tmp/first" 1)" -v w="$(column_mb "$tmp/warm" 1)" \
  'BEGIN { printf "first / warm resident: %.2f\n", f / w }'
