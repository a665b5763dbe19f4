#!/usr/bin/env bash
# The service as a user starts it, typed into by the probe as an application's text service
# would: a fresh portable install, a scheme per run, the commits the probe saw checked.
#
#   probe_typing_check.sh SERVICE PROBE DATA_DIR CONVERT     (.exe programs run under Wine)
#
# CONVERT (kv_convert) gives the engine's own first candidates, which the service must commit.
set -euo pipefail
service_program=$1 probe=$2 data=$3 convert=$4
wine=()
if [[ $service_program == *.exe ]]; then
  wine=(wine)
  export WINEDEBUG=${WINEDEBUG:--all}
fi
tmp=$(mktemp -d)
run=$(mktemp -d /tmp/kvprobe.XXXXXX)
export XDG_RUNTIME_DIR=$run
variant=dev extra_config= settle=0
[[ $(id -u) -eq 0 ]] && export KAVELUNE_ALLOW_ROOT=1
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp" "$run"
}
trap cleanup EXIT
mkdir -p "$tmp/app/userdata"
cp "$service_program" "$tmp/app/"
cp -r "$data" "$tmp/app/data"
touch "$tmp/app/portable_mode"
stage=$tmp/app/userdata/logs/startup_stage.log
failed=0

# check SCHEME WANT KEY...: WANT is the commits in order, one per line
check() {
  local scheme=$1 want=$2 before got
  shift 2
  printf '[schema]\nactive = "%s"\n[input.default]\nchinese_mode = true\n%s' "$scheme" "$extra_config" \
    >"$tmp/app/userdata/config.toml"
  before=$(grep -cs service-ready "$stage" || true)
  KAVELUNE_VARIANT=$variant "${wine[@]}" "$tmp/app/$(basename "$service_program")" &
  pid=$!
  for _ in $(seq 1200); do
    [[ $(grep -cs service-ready "$stage" || true) -gt $before ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ $(grep -cs service-ready "$stage" || true) -le $before ]]; then
    echo "FAIL $scheme: the service never got ready"; cat "$stage" 2>/dev/null; failed=1; return
  fi
  local dev=()
  [[ $variant == dev ]] && dev=(--dev)
  got=$("${wine[@]}" "$probe" type "${dev[@]}" "$@" | tr -d '\r' | sed -n 's/.*commit 「\(.*\)」.*/\1/p')
  if [[ $got == "$want" ]]; then
    echo "ok   $scheme: $(echo "$got" | paste -sd ' ')"
  else
    echo "FAIL $scheme: commits [$(echo "$got" | paste -sd ' ')], wanted [$(echo "$want" | paste -sd ' ')]"
    failed=1
  fi
  sleep "$settle"  # what the keys started in the background (a command, the log writer) ends
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

# Wubi 86's first-level simple codes: one key and Space give the code's own character.
simple=(g 一 f 地 d 在 s 要 a 工 h 上 j 是 k 中 l 国 m 同 t 和 r 的 e 有 w 人 q 我 y 主 u 产 i 不 o 为 p 这
        n 民 b 了 v 发 c 以 x 经)
# Second-level, third-level and full codes, checked against the engine's first candidate (and
# the two that every user knows, against the text itself). A full code whose first candidate is
# a single character is left out: there the service may hand the top to a word (short-code
# yield), which the engine alone does not do.
codes=(wq gg tt fc kh ab ipf ukq ggtt)
known=(wq 你 ggtt 五笔)

# wubi_check SCHEME: the simple codes, then the table, typed with Space in one session
wubi_check() {
  local scheme=$1 keys=() want=() engine code first i
  for ((i = 0; i < ${#simple[@]}; i += 2)); do
    keys+=("${simple[i]}" '{space}')
    want+=("${simple[i + 1]}")
  done
  engine=$("${wine[@]}" "$convert" --data "$tmp/app/data" --schema "$scheme" --count 1 "${codes[@]}" | tr -d '\r')
  for code in "${codes[@]}"; do
    first=$(sed -n "s/^$code: 1\.\([^ ]*\).*/\1/p" <<<"$engine")
    if [[ -z $first ]]; then
      echo "FAIL $scheme: the engine has no candidate for $code"; failed=1; return
    fi
    for ((i = 0; i < ${#known[@]}; i += 2)); do
      if [[ ${known[i]} == "$code" && ${known[i + 1]} != "$first" ]]; then
        echo "FAIL $scheme: the engine gives $first for $code, not ${known[i + 1]}"; failed=1
      fi
    done
    keys+=("$code" '{space}')
    want+=("$first")
  done
  check "$scheme" "$(printf '%s\n' "${want[@]}")" "${keys[@]}"
}

wubi_check wubi86
wubi_check wubi86_pinyin
check pinyin_simp $'你好\n中国' nihao '{space}' zhongguo '{space}'

# The release variant at the debug level: what the user typed and committed reaches no log
# line, the UI thread's included (a toast that shows an added word, URL mode's buffer).
variant=release settle=2 extra_config=$'[debug]\nlog_level = "debug"\n[input.url]\nenabled = true\n'
cat >"$tmp/app/userdata/system.phrases.toml" <<'EOF'
[[phrases]]
code = 'jcjc'
text = "$CC('加词', dict.add('秘藏词'))"
EOF
rm -rf "$tmp/app/userdata/logs"
check wubi86 $'五笔\n你\nwww.kvsecret' ggtt '{space}' wq '{space}' jcjc '{space}' 'www.' '{backspace}' '{esc}' \
  'www.kvsecret' '{enter}'
for secret in 五笔 你 ggtt www. kvsecret 秘藏词; do
  if grep -rqF -- "$secret" "$tmp/app/userdata/logs"; then
    echo "FAIL the release variant logs typed text '$secret':"
    grep -rhF -- "$secret" "$tmp/app/userdata/logs" | head -n 5
    failed=1
  fi
done
# Wine without a display starts no windows, so its UI thread never shows the toast.
if ((${#wine[@]})) && [[ -z ${DISPLAY:-} ]]; then
  echo "skip toast line: Wine has no display here, so the UI thread does not run"
else
  grep -rqs 'UI: ShowToast' "$tmp/app/userdata/logs" || { echo "FAIL no toast line: the UI thread's log was not checked"; failed=1; }
fi
exit $failed
