#!/usr/bin/env bash
# Resident memory of the conversion alone: kv_convert (the engine manager over the shipped
# schemes and system configuration, nothing of the service around it) is fed every prefix of
# real codes, one per line, as a person types them key by key, and its /proc status is read
# once it has answered the last one, while it still waits for more. The codes are those
# rime_compare types: multi-character words of the Debian Wubi 86 table (weighted rows, no z)
# and the full pinyin of multi-character words of the simplified pinyin dictionary, shuffled with
# a fixed seed (shuf reading a fixed AES-CTR key stream, so every run types the same codes from
# the whole dictionary). The first run of each scheme fills a fresh dictionary cache; the figures
# are those of later runs over it (a warm start), median of RUNS, with the time from the process
# start to its first answer. For pinyin_simp, libime's conversion (bench/libime_convert, its
# packaged dictionary and language model) is measured over the same keys in the same run.
#
#   bench/convert_resident.sh [KEYS] [RUNS] [SCHEME...]   (2000 keys, 3 runs, pinyin_simp and
#                                                         wubi86; the native build's kv_convert
#                                                         must exist, KV_CONVERT names another;
#                                                         KV_DATA another data folder of the
#                                                         build's form, say one with a model
#                                                         of its own)
#
# The machine is shared: the load is printed with the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/figures_lib.sh
keys=${1:-2000}
runs=${2:-3}
schemes=("${@:3}")
[[ ${#schemes[@]} -gt 0 ]] || schemes=(pinyin_simp wubi86)
convert=${KV_CONVERT:-build/native/tools/convert/kv_convert}
libime=${KV_LIBIME_CONVERT:-$(cd "$(dirname "$convert")/../.." && pwd)/bench/libime_convert}
built=${KV_DATA:-$(cd "$(dirname "$convert")/../.." && pwd)/data}
rime=/usr/share/rime-data
[[ -x $convert ]] || { echo "no $convert: build the native preset's kv_convert first" >&2; exit 1; }
[[ -d $built/schemas ]] || { echo "no $built/schemas" >&2; exit 1; }

tmp=$(mktemp -d)
child=
cleanup() {
  [[ -n $child ]] && kill "$child" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# A data folder of links to the build's, with a cache folder of its own.
mkdir "$tmp/data"
for entry in "$built"/*; do
  [[ $(basename "$entry") == cache ]] || ln -s "$entry" "$tmp/data/"
done

# Every prefix of each code, code after code, until `keys` lines.
prefixes() {
  awk -v keys="$keys" '
    { for (n = 1; n <= length($0) && done < keys; n++) { print substr($0, 1, n); done++ } }
    done >= keys { exit }'
}
codes_of() {
  case $1 in
    wubi86)
      sed -n '/^\.\.\./,$p' "$rime/wubi86.dict.yaml" |
        awk -F'\t' 'NF >= 3 && length($1) > 3 && $2 ~ /^[a-y][a-z]*$/ && $3 != "" && $3 != "0" { print $2 }' ;;
    pinyin_simp)
      sed -n '/^\.\.\./,$p' "$rime/pinyin_simp.dict.yaml" |
        awk -F'\t' 'NF >= 2 && length($1) > 3 && $1 !~ /^#/ { gsub(/[^a-z]/, "", $2); if ($2 != "" && length($2) <= 30) print $2 }' ;;
    *) echo "no codes for $1" >&2; return 1 ;;
  esac | shuf --random-source=<(seeded)
}
# A fixed stream of pseudo-random bytes for shuf. (`yes` as the source leaves the lines in their
# order: every byte the same.)
seeded() {
  openssl enc -aes-256-ctr -nosalt -K "$(printf kavelune | sha256sum | cut -c1-64)" -iv 00000000000000000000000000000000 \
    </dev/zero 2>/dev/null
}

# One run of ours, or with the scheme "libime" of libime's: prints "total_kB anon_kB file_kB
# first_answer_ms".
measure() {
  local scheme=$1 lines=$2 fifo="$tmp/in" out="$tmp/out" started now count keys=$1
  rm -f "$fifo" "$out"
  mkfifo "$fifo"
  started=$(date +%s%N)
  if [[ $scheme == libime ]]; then
    keys=pinyin_simp
    "$libime" --count 50 <"$fifo" >"$out" 2>/dev/null &
  else
    stdbuf -oL "$convert" --data "$tmp/data" --schema "$scheme" --count 50 <"$fifo" >"$out" 2>/dev/null &
  fi
  child=$!
  exec 3>"$fifo"
  local first=
  head -n 1 "$tmp/$keys.keys" >&3
  while [[ -z $first ]]; do
    [[ -s $out ]] && first=$((($(date +%s%N) - started) / 1000000))
    kill -0 "$child" 2>/dev/null || { echo "kv_convert ended early" >&2; exit 1; }
    sleep 0.01
  done
  tail -n +2 "$tmp/$keys.keys" >&3
  while count=$(wc -l <"$out"); ((count < lines)); do
    kill -0 "$child" 2>/dev/null || { echo "kv_convert ended early" >&2; exit 1; }
    sleep 0.05
  done
  status_kb "$child" | tr '\n' ' '
  echo "$first"
  exec 3>&-
  wait "$child" || true
  child=
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores; $keys keys per run, median of $runs warm runs"
report() {
  printf '%s: resident %.1f MB (anon %.1f, file %.1f) after %d keys; first answer after %d ms\n' "$1" \
    "$(awk '{ print $1 / 1024 }' "$tmp/runs" | median)" "$(awk '{ print $2 / 1024 }' "$tmp/runs" | median)" \
    "$(awk '{ print $3 / 1024 }' "$tmp/runs" | median)" "$2" "$(awk '{ print $4 }' "$tmp/runs" | median)"
}
for scheme in "${schemes[@]}"; do
  codes_of "$scheme" >"$tmp/$scheme.codes"
  prefixes <"$tmp/$scheme.codes" >"$tmp/$scheme.keys"
  lines=$(wc -l <"$tmp/$scheme.keys")
  echo "$scheme: codes from $(cut -c1-2 "$tmp/$scheme.keys" | sort -u | wc -l) distinct first two letters;" \
       "the first: $(head -n 8 "$tmp/$scheme.codes" | tr '\n' ' ')"
  measure "$scheme" "$lines" >/dev/null  # fills the dictionary cache
  : >"$tmp/runs"
  for ((r = 0; r < runs; r++)); do measure "$scheme" "$lines" >>"$tmp/runs"; done
  report "$scheme" "$lines"
  if [[ $scheme == pinyin_simp && -x $libime ]]; then
    : >"$tmp/runs"
    for ((r = 0; r < runs; r++)); do measure libime "$lines" >>"$tmp/runs"; done
    report "libime (the same keys)" "$lines"
  fi
done
