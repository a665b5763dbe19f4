#!/usr/bin/env bash
# Instructions per key event of the service core, counted by callgrind (independent of the
# machine's load): coordinator_bench types its words (letter by letter, each word committed
# with Space, after its warm-up) and callgrind counts inside Coordinator::handle_key_event,
# three times per scheme:
#   core     with EngineManager::convert and convert_with toggled off: the coordinator's own work
#   handler  with them: the whole handler, the engine included
#   view     inside Coordinator::send_view alone: the candidate view's part of the core, given
#            also as its share of the core
# The one-time build of the code-hint index (the first view with a rarer character asks for it)
# is toggled off in both and is no cost of a key. The counts are divided by the letters typed,
# the bench's "keys=" (the warm-up, key ups and Spaces are in the counts, not in the divisor).
#
#   bench/coordinator_key_cost.sh [WORDS, default 40] [SCHEME...]
#       (default schemes: wubi86 pinyin_simp wubi86_pinyin; the native build must exist;
#        KV_BENCH names another coordinator_bench, say a copy built before a change)
set -euo pipefail
cd "$(dirname "$0")/.."
words=40
if [[ ${1:-} =~ ^[0-9]+$ ]]; then words=$1; shift; fi
schemes=("$@")
[[ ${#schemes[@]} -gt 0 ]] || schemes=(wubi86 pinyin_simp wubi86_pinyin)
bench=${KV_BENCH:-build/native/bench/coordinator_bench}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

count() {  # scheme, kind (core, handler or view)
  local toggles=(--toggle-collect='*Coordinator::handle_key_event*'
                 --toggle-collect='*EngineManager::build_code_hint_index*')
  if [[ $2 == core ]]; then
    toggles+=(--toggle-collect='*EngineManager::convert(*' --toggle-collect='*EngineManager::convert_with(*')
  elif [[ $2 == view ]]; then
    toggles=(--toggle-collect='*Coordinator::send_view(*' --toggle-collect='*EngineManager::build_code_hint_index*')
  fi
  valgrind --tool=callgrind "${toggles[@]}" --callgrind-out-file="$tmp/$1.$2.out" \
    "$bench" "$words" --scheme "$1" --keys-only >"$tmp/$1.$2.txt" 2>"$tmp/$1.$2.log"
}

pids=()
for s in "${schemes[@]}"; do
  for kind in core handler view; do
    count "$s" "$kind" &
    pids+=($!)
  done
done
for p in "${pids[@]}"; do wait "$p"; done

printf '%-16s %6s %14s %14s %12s %12s %10s %6s\n' scheme keys core handler core/key handler/key view/key view%
for s in "${schemes[@]}"; do
  keys=$(sed -nE 's/.* keys=([0-9]+) .*/\1/p' "$tmp/$s.core.txt")
  core=$(sed -nE 's/.*refs: +([0-9,]+).*/\1/p' "$tmp/$s.core.log" | tr -d ,)
  handler=$(sed -nE 's/.*refs: +([0-9,]+).*/\1/p' "$tmp/$s.handler.log" | tr -d ,)
  view=$(sed -nE 's/.*refs: +([0-9,]+).*/\1/p' "$tmp/$s.view.log" | tr -d ,)
  if [[ -z $keys || -z $core || -z $handler || -z $view ]]; then
    echo "$s: no count (see the bench's output: $(head -c 300 "$tmp/$s.core.txt"))" >&2
    exit 1
  fi
  printf '%-16s %6d %14d %14d %11.1fk %11.1fk %9.1fk %5.1f%%\n' "$s" "$keys" "$core" "$handler" \
    "$(echo "$core / $keys / 1000" | bc -l)" "$(echo "$handler / $keys / 1000" | bc -l)" \
    "$(echo "$view / $keys / 1000" | bc -l)" "$(echo "100 * $view / $core" | bc -l)"
done
