#!/usr/bin/env bash
# Compares our lunar date of every day 1900..2100 with lunar-javascript, installed into a cache
# folder (never into the repository). Needs node and npm (Debian's nodejs and npm) and a native
# build that has kv_lunar_dump: cmake --build --preset native --target kv_lunar_dump
set -euo pipefail
cd "$(dirname "$0")/../.."
cache=${KV_CACHE:-$HOME/.cache/kavelune}/lunar-check
dump=${1:-build/native/tools/lunar_check/kv_lunar_dump}
[[ -d $cache/node_modules/lunar-javascript ]] || npm install --prefix "$cache" --no-audit --no-fund lunar-javascript@1.7.7 >/dev/null
"$dump" | NODE_PATH="$cache/node_modules" node tools/lunar_check/compare.mjs
