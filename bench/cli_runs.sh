#!/usr/bin/env bash
# Whole command-line runs, start to exit, beside `kavelune_input --version` (the start-up floor)
# in the same run: `schema list` and `config set` against the running service, `config get`
# (which reads the files itself); then `dict weight-check` over the built data folder and two
# `dict import`s of 100k words from the command line: generated rows merged, and the first 100k
# rows of the Debian Wubi 86 table replacing, the document and strategy whose method figure
# `service_data_bench` prints (skipped while the service lacks the dictionary methods).
#
#   bench/cli_runs.sh [native|mingw] [RUNS]   (the preset's build must exist; mingw runs under
#                                             Wine with `wineserver -p` kept running; 100 runs
#                                             natively, 20 under Wine)
#
# The machine is shared: figures move with its load, which is printed with them. For figures,
# pin the whole run to reserved cores (taskset -c CORES bench/cli_runs.sh ...).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/service_setup.sh "${1:-native}"
runs=${2:-100}
if [[ $preset == mingw ]]; then
  runs=${2:-20}
  wineserver -p 2>/dev/null || true
fi
program=("${wine[@]}" "$tmp/app/kavelune_input$exe")
start_service $'[schema]\nactive = "wubi86"\n'
sleep 2
wait_quiet $service

# p50 and p90 in ms of RUNS runs of one command line (its output dropped).
timed() {
  local times=() t0 t1
  for _ in $(seq "$runs"); do
    t0=$(date +%s%N)
    "${program[@]}" "$@" >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    times+=($(((t1 - t0) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" '{v[NR]=$1} END {printf "%.1f %.1f\n", v[int(n*0.5)+1]/1000, v[int(n*0.9)+1]/1000}'
}

echo "== whole command-line runs ($preset, $runs each), cores $(taskset -pc $$ | sed 's/.*: //'), load: $(cut -d' ' -f1-3 /proc/loadavg)"
read -r floor50 floor90 < <(timed --version)
printf '  %-40s p50 %7.1f ms  p90 %7.1f ms\n' "--version (floor)" "$floor50" "$floor90"
for args in "schema list" "config set ui.candidate.per_page 9" "config get ui.candidate.per_page"; do
  # shellcheck disable=SC2086
  read -r p50 p90 < <(timed $args)
  printf '  %-40s p50 %7.1f ms  p90 %7.1f ms  p50 above --version %+7.1f ms\n' "$args" "$p50" "$p90" \
    "$(awk -v a="$p50" -v b="$floor50" 'BEGIN {print a - b}')"
done

echo "== dict weight-check over the built data folder"
t0=$(date +%s%N)
"${program[@]}" dict weight-check --data "$tmp/app/data" | sed 's/^/  /'
t1=$(date +%s%N)
echo "  whole run: $(((t1 - t0) / 1000000)) ms (--version p50 ${floor50} ms)"

echo "== dict import of 100k words from the command line"
# Rows of code, word and weight, as the import's TSV form has them (a row that starts with the
# word has no readable code and is skipped).
awk 'BEGIN {for (i = 0; i < 100000; i++) printf "z%c%c%c%c\t词%d\t%d\n", 97 + i % 26, 97 + int(i / 26) % 26, 97 + int(i / 676) % 26, 97 + int(i / 17576) % 26, i, 100 + i % 900}' >"$tmp/words.tsv"
# import_run LABEL ARGS...: one timed import from the command line.
import_run() {
  local label=$1 t0 t1 out
  shift
  t0=$(date +%s%N)
  if out=$("${program[@]}" dict import "$@" 2>&1); then
    t1=$(date +%s%N)
    echo "$out" | sed 's/^/  /'
    echo "  $label, whole run: $(((t1 - t0) / 1000000)) ms"
  else
    echo "  $label skipped: $out"
  fi
}
import_run "generated rows, merged" wubi86 "$tmp/words.tsv"
table=/usr/share/rime-data/wubi86.dict.yaml
if [[ -r $table ]]; then
  awk 'body && $0 !~ /^#/ && NF {if (++n > 100000) exit} {print} /^\.\.\.$/ {body = 1}' "$table" >"$tmp/wubi86_100k.dict.yaml"
  import_run "Debian rows, replacing" wubi86 "$tmp/wubi86_100k.dict.yaml" --replace
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
