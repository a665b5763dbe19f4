#!/usr/bin/env bash
# Key round trips into the running service over the real bridge pipe: the probe types real words
# letter by letter and commits each with Space, and prints p50/p99 of one key's round trip.
#
#   bench/service_keys.sh [native|mingw]     (the preset's build must exist; mingw runs under Wine)
#
# The words are multi-character entries of the shipped Wubi 86 and pinyin tables, every 97th, so
# every run types the same ones.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-native}
build=build/$preset
exe=; wine=()
if [[ $preset == mingw ]]; then
  exe=.exe; wine=(wine)
  export WINEDEBUG=-all
fi
words() {  # words DICT: codes of multi-character words, spaces removed
  awk -F'\t' 'body && $1 !~ /^#/ && length($1) > 3 && NF >= 2 {gsub(/ /, "", $2); if (++n % 97 == 0) print $2}
              /^\.\.\./ {body = 1}' "$1" | head -n 200
}
tmp=$(mktemp -d)
run=$(mktemp -d /tmp/kvbench.XXXXXX)
mkdir -p "$tmp/app/userdata"
cp "$build/apps/service/kavelune_input$exe" "$tmp/app/"
cp -r "$build/data" "$tmp/app/data"
touch "$tmp/app/portable_mode"
export XDG_RUNTIME_DIR=$run KAVELUNE_VARIANT=dev KAVELUNE_LOG=warn
[[ $(id -u) -eq 0 ]] && export KAVELUNE_ALLOW_ROOT=1
service=
trap '[[ -n $service ]] && kill $service 2>/dev/null; rm -rf "$tmp" "$run"' EXIT

for scheme in wubi86 pinyin_simp; do
  printf '[schema]\nactive = "%s"\n[input.default]\nchinese_mode = true\n' "$scheme" >"$tmp/app/userdata/config.toml"
  before=$(grep -cs service-ready "$tmp/app/userdata/logs/startup_stage.log" || true)
  "${wine[@]}" "$tmp/app/kavelune_input$exe" &
  service=$!
  for _ in $(seq 1200); do
    [[ $(grep -cs service-ready "$tmp/app/userdata/logs/startup_stage.log" || true) -gt $before ]] && break
    sleep 0.1
  done
  dict=/usr/share/rime-data/${scheme}.dict.yaml
  mapfile -t codes < <(words "$dict")
  echo "== $scheme ($preset): ${#codes[@]} words"
  "${wine[@]}" "$build/tools/bridge-probe/kv_bridge_probe$exe" bench --dev --rounds 5 "${codes[@]}"
  kill $service; wait $service 2>/dev/null || true; service=
  [[ $preset == mingw ]] && wineserver -w 2>/dev/null || true
done
