#!/usr/bin/env bash
# Control-pipe round trips into the running service, next to the bridge pipe's in the same run:
# system.status and config.getItem on a kept connection and with one connection per request
# (p50/p99), the events pipe's publication to 16 subscribers and its stalled subscriber
# (rpc_events_bench), then many clients at once (errors counted) while keys are typed, whose p99
# is printed beside the idle one.
#
#   bench/service_ctrl.sh [native|mingw] [CLIENTS] [CALLS]   (the preset's build must exist,
#                                                            and is only read;
#                                                            mingw runs under Wine; 64 x 1000
#                                                            natively, 16 x 200 under Wine;
#                                                            KEY_LOAD_CALLS=N sets the calls
#                                                            of the run the keys meet)
#
# For figures, pin the whole run to reserved cores (taskset -c CORES bench/service_ctrl.sh ...):
# the service, the probes and the bridge bench then share those cores alone. Under Wine, start
# the prefix's server on the same cores first (taskset -c CORES wineserver -p).
set -euo pipefail
cd "$(dirname "$0")/.."
clients=${2:-64} calls=${3:-1000}
[[ ${1:-native} == mingw ]] && clients=${2:-16} calls=${3:-200}
source bench/service_setup.sh "${1:-native}"
source bench/bench_programs.sh
bench_programs . "$build" "$preset" rpc_events_bench
probe=("${wine[@]}" "$build/tools/bridge-probe/kv_bridge_probe$exe")
start_service $'[schema]\nactive = "wubi86"\n[input.default]\nchinese_mode = true\n'
sleep 2
wait_quiet $service
echo "== control pipe ($preset), cores $(taskset -pc $$ | sed 's/.*: //'), load: $(cut -d' ' -f1-3 /proc/loadavg)"
"${probe[@]}" ctrlbench --dev --rounds 10000 --clients 1 system.status | sed -n 1,2p
"${probe[@]}" ctrlbench --dev --rounds 2000 --clients 1 config.getItem '{"key":"schema.active"}' | sed -n 1,2p
echo "== bridge pipe, same run"
if [[ $preset == mingw ]]; then
  "${probe[@]}" time 1 10000
else
  if [[ -x $build/bench/bridge_pipe_bench ]]; then "$build/bench/bridge_pipe_bench" --benchmark_filter=KeyEventRoundTrip 2>/dev/null | grep -E "RoundTrip"; else "${probe[@]}" time 1 10000; fi
fi
echo "== events pipe, same run"
"${wine[@]}" "$programs/bench/rpc_events_bench$exe" || true
codes=(ggtt wqvb ssla tfmn yygy)
# p99 in us of a keys line of the probe's bench.
p99_of() { sed -n 's/.*p99 \([0-9.]*\) us.*/\1/p' <<<"$1"; }
echo "== keys idle"
idle=$("${probe[@]}" bench --dev --rounds 20 "${codes[@]}" 2>&1 | sed -n 1p) || true
echo "$idle"
# ctrlbench times a kept connection and fresh ones before its clients start together: the keys
# are typed once its second line is out, so that they meet the clients, and the load must still
# be running when they are done. Under Wine a probe takes long to start and the clients' run is
# short, so the keys meet a longer run of the same clients (KEY_LOAD_CALLS, 1000 there) after
# the asked one has counted its errors.
key_calls=${KEY_LOAD_CALLS:-$calls}
[[ $preset == mingw ]] && key_calls=${KEY_LOAD_CALLS:-1000}
out=$tmp/ctrlbench.out
if [[ $key_calls != "$calls" ]]; then
  echo "== $clients control clients x $calls calls"
  "${probe[@]}" ctrlbench --dev --rounds "$calls" --clients "$clients" system.status 2>&1 | sed -n 3p || true
fi
echo "== keys while $clients control clients x $key_calls calls run"
"${probe[@]}" ctrlbench --dev --rounds "$key_calls" --clients "$clients" system.status >"$out" 2>&1 &
load=$!
for _ in $(seq 600); do [[ $(wc -l <"$out") -ge 2 ]] && break; sleep 0.05; done
busy=$("${probe[@]}" bench --dev --rounds 20 "${codes[@]}" 2>&1 | sed -n 1p) || true
overlapped=yes; kill -0 $load 2>/dev/null || overlapped="no (the clients had finished: raise KEY_LOAD_CALLS)"
wait $load || true
echo "$busy"
sed -n 3p "$out"
echo "keys typed while the clients ran: $overlapped"
awk -v a="$(p99_of "$busy")" -v b="$(p99_of "$idle")" 'BEGIN {printf "key p99 under load / idle: %.2fx (target <= 1.5x)\n", a / b}'
