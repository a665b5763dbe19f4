#!/usr/bin/env bash
# The source files a few keys cross in the service core, traced at run time: the coordinator
# bench types the keys once after its warm-up inside trace_keys(), callgrind records only that
# call, and every project file with at least one executed instruction is listed and counted.
# Counted above the data layers: base, platform, the pinyin internals (engine/pinyin/), lexicon
# and store are left out, as are the C++ library and third-party headers.
#
#   bench/key_files.sh [SCHEME] [KEYS] [--service-features]
#                           (default pinyin_simp "ni "; the native build must exist; --service-features
#                           installs the mode and menu features as the service does; KV_BENCH names
#                           another coordinator_bench, say a copy built before a change)
#   bench/key_files.sh --service [SCHEME] [KEYS]
#                           the running service instead, on a throw-away install
#                           (bench/service_setup.sh): it starts under callgrind with instrumentation
#                           off, the probe types KEYS once to warm it, then again with instrumentation
#                           on, and only what runs inside the bridge's dispatch_command is recorded,
#                           so the files are those from the pipe's message to its reply, UI sink
#                           and bridge included. KV_SERVICE names another kavelune_input (its
#                           .debug file beside it is copied too).
set -euo pipefail
cd "$(dirname "$0")/.."
service_mode=
if [[ ${1:-} == --service ]]; then service_mode=1; shift; fi
scheme=${1:-pinyin_simp}
keys=${2:-"ni "}
extra=("${@:3}")
bench=${KV_BENCH:-build/native/bench/coordinator_bench}
out=$(mktemp)
if [[ -n $service_mode ]]; then
  source bench/service_setup.sh native
  trap '[[ -n $service ]] && kill $service 2>/dev/null; rm -rf "$tmp" "$run" "$out" "$out.files"' EXIT
  program=${KV_SERVICE:-$build/apps/service/kavelune_input}
  cp "$program" "$tmp/app/kavelune_input"
  if [[ -f $program.debug ]]; then cp "$program.debug" "$tmp/app/"; fi
  wine=(valgrind --tool=callgrind --instr-atstart=no --toggle-collect='*dispatch_command*' --callgrind-out-file="$out")
  start_service "$(printf '[schema]\nactive = "%s"\n[input.default]\nchinese_mode = true\n' "$scheme")" 2>/dev/null
  sleep 2
  wait_quiet $service
  read -ra words <<<"$keys"  # a word is typed letter by letter, then Space
  probe=$build/tools/bridge-probe/kv_bridge_probe
  "$probe" bench --dev --rounds 1 "${words[@]}" >/dev/null
  callgrind_control -i on $service >/dev/null 2>&1
  "$probe" bench --dev --rounds 1 "${words[@]}" >/dev/null
  kill -INT $service; wait $service 2>/dev/null || true
  service=
else
  trap 'rm -f "$out" "$out.files"' EXIT
  valgrind --tool=callgrind --toggle-collect='*trace_keys*' --callgrind-out-file="$out" \
    "$bench" "${extra[@]}" --trace "$scheme" "$keys" >/dev/null 2>&1
fi
# Debug paths name a file as it was compiled: relative to the build folder, or absolute in another
# worktree when ccache served the object from there (the same source text, so the same file).
# Each is cut back to its path below the repository root, from the first of the tree's top
# folders that leaves a file of this tree.
callgrind_annotate --tree=none --threshold=100 "$out" 2>/dev/null |
  sed -nE 's#^ *[0-9,]+ +\( *[0-9.]+%\) +([^ :]+):.*#\1#p' | sort -u |
  while read -r path; do
    rest=$path
    while [[ $rest == */* ]]; do
      case $rest in
        kavelune/* | apps/* | tolvui/* | tools/*)
          rel=$(realpath -m --relative-to=. "$rest")
          if [[ -f $rel ]]; then printf '%s\n' "$rel"; break; fi ;;
      esac
      rest=${rest#*/}
    done
  done | sort -u |
  grep -vE '^kavelune/(base|platform|lexicon|store|engine/pinyin)/' | tee "$out.files"
echo "$(wc -l <"$out.files") files above the data layers for $scheme \"$keys\" ${service_mode:+in the service }${extra[*]}"
