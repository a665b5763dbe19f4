#!/usr/bin/env bash
# The service as a user starts it, typed into by the probe as an application's text service
# would: a fresh portable install, a scheme per run, the commits the probe saw checked.
#
#   probe_typing_check.sh SERVICE PROBE DATA_DIR     (.exe programs run under Wine)
set -euo pipefail
service_program=$1 probe=$2 data=$3
wine=()
if [[ $service_program == *.exe ]]; then
  wine=(wine)
  export WINEDEBUG=${WINEDEBUG:--all}
fi
tmp=$(mktemp -d)
run=$(mktemp -d /tmp/kvprobe.XXXXXX)
export XDG_RUNTIME_DIR=$run KAVELUNE_VARIANT=dev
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
  printf '[schema]\nactive = "%s"\n[input.default]\nchinese_mode = true\n' "$scheme" >"$tmp/app/userdata/config.toml"
  before=$(grep -cs service-ready "$stage" || true)
  "${wine[@]}" "$tmp/app/$(basename "$service_program")" &
  pid=$!
  for _ in $(seq 1200); do
    [[ $(grep -cs service-ready "$stage" || true) -gt $before ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ $(grep -cs service-ready "$stage" || true) -le $before ]]; then
    echo "FAIL $scheme: the service never got ready"; cat "$stage" 2>/dev/null; failed=1; return
  fi
  got=$("${wine[@]}" "$probe" type --dev "$@" | tr -d '\r' | sed -n 's/.*commit 「\(.*\)」.*/\1/p')
  if [[ $got == "$want" ]]; then
    echo "ok   $scheme: $(echo "$got" | paste -sd ' ')"
  else
    echo "FAIL $scheme: commits [$(echo "$got" | paste -sd ' ')], wanted [$(echo "$want" | paste -sd ' ')]"
    failed=1
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

check wubi86 $'五笔' ggtt '{space}'
check pinyin_simp $'你好\n中国' nihao '{space}' zhongguo '{space}'
exit $failed
