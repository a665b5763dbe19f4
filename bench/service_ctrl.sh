#!/usr/bin/env bash
# Control-pipe round trips into the running service, next to the bridge pipe's in the same run:
# system.status and config.getItem on a kept connection and with one connection per request
# (p50/p99), then many clients at once (errors counted) while keys are typed, whose p99 is
# printed beside the idle one.
#
#   bench/service_ctrl.sh [native|mingw] [CLIENTS] [CALLS]   (the preset's build must exist;
#                                                            mingw runs under Wine; 64 x 1000
#                                                            natively, 16 x 200 under Wine)
set -euo pipefail
cd "$(dirname "$0")/.."
clients=${2:-64} calls=${3:-1000}
[[ ${1:-native} == mingw ]] && clients=${2:-16} calls=${3:-200}
source bench/service_setup.sh "${1:-native}"
probe=("${wine[@]}" "$build/tools/bridge-probe/kv_bridge_probe$exe")
start_service $'[schema]\nactive = "wubi86"\n[input.default]\nchinese_mode = true\n'
sleep 3
echo "== control pipe ($preset), load: $(cut -d' ' -f1-3 /proc/loadavg)"
"${probe[@]}" ctrlbench --dev --rounds 10000 --clients 1 system.status | sed -n 1,2p
"${probe[@]}" ctrlbench --dev --rounds 2000 --clients 1 config.getItem '{"key":"schema.active"}' | sed -n 1p
echo "== bridge pipe, same run"
if [[ $preset == mingw ]]; then
  "${probe[@]}" time 1 10000
else
  if [[ -x $build/bench/bridge_pipe_bench ]]; then "$build/bench/bridge_pipe_bench" --benchmark_filter=KeyEventRoundTrip 2>/dev/null | grep -E "RoundTrip"; else "${probe[@]}" time 1 10000; fi
fi
codes=(ggtt wqvb ssla tfmn yygy)
echo "== keys idle"
"${probe[@]}" bench --dev --rounds 20 "${codes[@]}" | sed -n 1p
echo "== keys while $clients control clients x $calls calls run"
"${probe[@]}" ctrlbench --dev --rounds "$calls" --clients "$clients" system.status | sed -n 3p &
load=$!
"${probe[@]}" bench --dev --rounds 20 "${codes[@]}" | sed -n 1p
wait $load
