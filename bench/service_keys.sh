#!/usr/bin/env bash
# Key round trips into the running service over the real bridge pipe: the probe types real words
# letter by letter and commits each with Space, and prints p50/p99 of one key's round trip.
#
#   bench/service_keys.sh [native|mingw] [--caret] [--syscalls] [--floor] [--perf]
#                                              (the preset's build must exist; mingw runs under Wine)
#
# --caret reports a caret after each key as an application does, so the candidate window shows
# and the service paints it for every key (offscreen natively) while the keys are timed.
# --syscalls (native) types one more, untimed round with strace on all the service's threads and
# prints per key the threads a futex woke (a hand-off to another thread: the UI thread, a timer)
# and the reads and writes of the bridge pipe (each write wakes the client).
# --floor times the bare bridge right before and after each scheme's round (`kv_bridge_probe time`:
# the same client and server code, a handler that answers at once) and prints the service's p50
# less that floor. The floor follows the machine's load (about 18 us on a quiet machine, 80-100 us
# when other work keeps the cores busy, since each round trip wakes two sleeping threads), so a
# service figure is only read against a floor taken under the same load.
# --perf (native) records one more, untimed round with perf on the whole service and prints where
# its CPU time went: per thread, and on the connection's thread the core (dispatch_command), the
# pipe's read (it blocks there between keys), the reply's write (it wakes the client) and the
# hand-offs the key left for after its reply (the candidate view to the UI thread, its wake).
# KV_SERVICE names another kavelune_input to run, say a copy built before a change, so that runs
# of both can be interleaved under the same load; KV_SCHEMES, the schemes to type (default
# "wubi86 pinyin_simp").
#
# Beside p50 and p99 the probe prints the letters' figures by their place in the code: the first
# letters of a code table ask for the most candidates (the core asks 100 of one letter, 300 of two).
#
# The words are multi-character entries of the shipped Wubi 86 and pinyin tables, every 97th, so
# every run types the same ones. Typing starts once the service has gone quiet after its start
# (the other schemes are built in the background from 1.5 s on), so the figures are those of a
# service at rest; the service's CPU time per key is printed beside them. One warming round first.
set -euo pipefail
cd "$(dirname "$0")/.."
probe_flags=(bench --dev)
syscalls=
floor=
perf=
for flag in "${@:2}"; do
  case $flag in
    --caret) probe_flags+=(--caret) ;;
    --syscalls) syscalls=1 ;;
    --floor) floor=1 ;;
    --perf)
      if ! command -v perf >/dev/null; then echo "--perf needs perf (Debian's linux-perf)" >&2; exit 2; fi
      perf=1 ;;
    *) echo "unknown flag: $flag" >&2; exit 2 ;;
  esac
done
source bench/service_setup.sh "${1:-native}"
if [[ -n ${KV_SERVICE:-} ]]; then cp "$KV_SERVICE" "$tmp/app/kavelune_input$exe"; fi
probe=$build/tools/bridge-probe/kv_bridge_probe$exe
floor_p50() {  # the bare bridge's p50 in us; prints its line
  local line
  line=$("${wine[@]}" "$probe" time 1 5000)
  echo "  floor: ${line#*: }" >&2
  sed -E 's/.*p50 ([0-9.]+) us.*/\1/' <<<"$line"
}
words() {  # words DICT: codes of multi-character words, spaces removed
  awk -F'\t' 'body && $1 !~ /^#/ && length($1) > 3 && NF >= 2 {gsub(/ /, "", $2); if (++n % 97 == 0) print $2}
              /^\.\.\./ {body = 1}' "$1" | head -n 200
}
for scheme in ${KV_SCHEMES:-wubi86 pinyin_simp}; do
  start_service "$(printf '[schema]\nactive = "%s"\n[input.default]\nchinese_mode = true\n' "$scheme")"
  dict=/usr/share/rime-data/${scheme}.dict.yaml
  mapfile -t codes < <(words "$dict")
  sleep 2
  wait_quiet $service
  echo "== $scheme ($preset): ${#codes[@]} words, load: $(cut -d' ' -f1-3 /proc/loadavg)"
  "${wine[@]}" "$probe" "${probe_flags[@]}" --rounds 1 "${codes[@]}" >/dev/null
  if [[ -n $floor ]]; then before=$(floor_p50); fi
  ticks=$(cpu_ticks $service)
  result=$("${wine[@]}" "$probe" "${probe_flags[@]}" --rounds 5 "${codes[@]}")
  echo "$result"
  echo "service CPU: $(( ($(cpu_ticks $service) - ticks) * 1000 / $(getconf CLK_TCK) )) ms, load: $(cut -d' ' -f1-3 /proc/loadavg)"
  if [[ -n $floor ]]; then
    after=$(floor_p50)
    awk -v s="$(sed -nE '1s/.*p50 ([0-9.]+) us.*/\1/p' <<<"$result")" -v a="$before" -v b="$after" \
      'BEGIN { printf "  p50 less the floor: %.1f us (floor %.1f us, the mean of the two)\n", s - (a + b) / 2, (a + b) / 2 }'
  fi
  if [[ -n $perf && $preset == native ]]; then
    samples=$(mktemp)
    perf record -q -F 4999 -g --call-graph dwarf,16384 -o "$samples" -p $service 2>/dev/null &
    recorder=$!
    sleep 1
    "$probe" "${probe_flags[@]}" --rounds 1 "${codes[@]}" >/dev/null
    kill -INT $recorder; wait $recorder 2>/dev/null || true
    # The connection's thread is the one in frame_loop; its share splits into the core, the
    # pipe's read and the reply's write (their kernel time included).
    perf report -i "$samples" --no-children --sort comm -g none --stdio 2>/dev/null |
      awk '/%/ && !/^#/ { printf "  thread %-16s %s of the samples\n", $2, $1 }'
    perf report -i "$samples" --children --sort sym -g none --stdio 2>/dev/null |
      awk -v names='frame_loop$ bridge::dispatch_command$ MessagePipe::read$ MessagePipe::write$ Answering::done$' \
          -v labels='connection thread|  the core (dispatch_command)|  pipe read, waiting included|  reply write|  hand-offs after the reply' '
        BEGIN { n = split(names, name, " "); split(labels, label, "|") }
        !/^#/ && /%/ { for (i = 1; i <= n; i++) if (!(i in share) && $0 ~ name[i]) share[i] = $1 }
        END { for (i = 1; i <= n; i++) printf "  %-32s %s\n", label[i], (i in share) ? share[i] : "0%" }'
    rm -f "$samples"
  fi
  if [[ -n $syscalls && $preset == native ]]; then
    calls=$(mktemp)
    strace -f -e trace=futex,recvfrom,sendto -o "$calls" -p $service 2>/dev/null &
    tracer=$!
    sleep 1  # strace attaches to every thread before the round starts
    "${wine[@]}" "$probe" "${probe_flags[@]}" --rounds 1 "${codes[@]}" >/dev/null
    kill -INT $tracer; wait $tracer 2>/dev/null || true
    keys=$(( $(printf '%s' "${codes[@]}" | wc -c) + ${#codes[@]} ))
    # A wake call's result is the number of threads it woke; split calls end on a "resumed" line.
    awk -v keys=$keys '
      { tid = $1 }
      / FUTEX_WAKE/ && /<unfinished/ { pending[tid] = 1; next }
      /<\.\.\. futex resumed>/ { if (!(tid in pending)) next; delete pending[tid] }
      / FUTEX_WAKE/ || /futex resumed/ { if (match($0, /= [0-9]+$/)) woken += substr($0, RSTART + 2) }
      /recvfrom\(/ { reads++ } /sendto\(/ { writes++ }
      END { printf "  a key: %.2f threads woken by a futex, %.2f pipe reads, %.2f pipe writes (%d keys)\n",
                   woken / keys, reads / keys, writes / keys, keys }' "$calls"
    rm -f "$calls"
  fi
  kill $service; wait $service 2>/dev/null || true; service=
  # The Wine server lets the single-instance mutex go once it has seen the process end (it may
  # run persistently, so waiting for the server itself could wait for ever).
  if [[ $preset == mingw ]]; then sleep 1; fi
done
