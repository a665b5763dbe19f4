#!/usr/bin/env bash
# grammar-inputs and build-grammar-model over a scratch cache and manifest: an unchanged input
# passes, each kind of changed input fails the check and names itself, and trained values fitted
# to another model source stop the model's build before anything is converted.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/grammar_inputs_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
export KV_CACHE=$work/cache
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir -p "$KV_CACHE/grammar/libime-1.0-1" "$KV_CACHE/sentence-set/debs" "$KV_CACHE/sentence-set/node_modules" "$work/files"
echo model >"$KV_CACHE/grammar/libime-1.0-1/lm_sc.arpa-1.tar.xz"
echo words >"$work/files/dict.yaml"
echo catalogue >"$work/files/one.mo"
echo deb >"$KV_CACHE/sentence-set/debs/text-pkg_1%3a2.0_all.deb"
cat >"$KV_CACHE/sentence-set/node_modules/.package-lock.json" <<'EOF'
{"packages": {"node_modules/conv": {"version": "3.1.0", "integrity": "sha512-abc"}}}
EOF
sha() { sha256sum "$1" | cut -d' ' -f1; }
manifest=$work/inputs.tsv
write_manifest() {
  {
    echo "# a comment"
    printf 'source\tlibime\t1.0-1\t%s\tlm_sc.arpa-1.tar.xz\n' "$(sha "$KV_CACHE/grammar/libime-1.0-1/lm_sc.arpa-1.tar.xz")"
    printf 'file\tdict-pkg\t1\t%s\t%s\n' "$(sha "$work/files/dict.yaml")" "$work/files/dict.yaml"
    printf 'catalogue\tcat-pkg\t1\t%s\t%s\n' "$(sha "$work/files/one.mo")" "$work/files/one.mo"
    printf 'deb\ttext-pkg\t1:2.0\t%s\t-\n' "$(sha "$KV_CACHE/sentence-set/debs/text-pkg_1%3a2.0_all.deb")"
    printf 'npm\tconv\t3.1.0\tsha512-abc\t-\n'
  } >"$manifest"
}
# check MODE: the exit code, and standard error in $work/err.
check() { "$here/grammar-inputs" check "$1" "$manifest" 2>"$work/err"; }

write_manifest
for mode in build training; do check "$mode" || fail "unchanged inputs fail the $mode check: $(cat "$work/err")"; done

# One changed input of each kind, each undone after its case.
changed() {
  local what=$1 file=$2 needle=$3
  cp "$file" "$work/kept"
  echo changed >>"$file"
  for mode in build training; do
    if check "$mode"; then
      fail "$what changed, yet the $mode check passes"
    elif ! grep -q "$needle" "$work/err"; then
      fail "$what changed: the $mode check does not name it: $(cat "$work/err")"
    fi
  done
  cp "$work/kept" "$file"
}
changed "the model archive" "$KV_CACHE/grammar/libime-1.0-1/lm_sc.arpa-1.tar.xz" "lm_sc.arpa-1.tar.xz"
changed "the installed dictionary" "$work/files/dict.yaml" "dict.yaml changed"
changed "a catalogue" "$work/files/one.mo" "one.mo changed"
changed "a text package" "$KV_CACHE/sentence-set/debs/text-pkg_1%3a2.0_all.deb" "text-pkg"
sed -i 's/"3.1.0"/"3.2.0"/' "$KV_CACHE/sentence-set/node_modules/.package-lock.json"
check build && fail "another converter version passes the build check"
grep -q "npm conv: 3.2.0 installed" "$work/err" || fail "the converter is not named: $(cat "$work/err")"
sed -i 's/"3.2.0"/"3.1.0"/' "$KV_CACHE/sentence-set/node_modules/.package-lock.json"

# What is not there yet: the build passes over the packages it does not fetch, training does not.
mv "$KV_CACHE/sentence-set" "$work/away"
check build || fail "the build check needs the sentence-set cache: $(cat "$work/err")"
check training && fail "training passes without its packages"
grep -q "text-pkg 1:2.0 not downloaded" "$work/err" || fail "the missing package is not named: $(cat "$work/err")"
mv "$work/away" "$KV_CACHE/sentence-set"

# Trained values name their model source; another one stops the build before converting.
source_line=$("$here/grammar-inputs" source "$manifest")
[[ $source_line == "libime 1.0-1 lm_sc.arpa-1.tar.xz $(sha "$KV_CACHE/grammar/libime-1.0-1/lm_sc.arpa-1.tar.xz")" ]] ||
  fail "grammar-inputs source gives '$source_line'"
build() {
  "$here/build-grammar-model" "$work/out.gram" "$work/stamp" - --manifest "$manifest" --trained "$work/trained.tsv" \
    -- --scale 2 2>"$work/err"
}
printf '# values\n# fitted to: libime 0.9-1 lm_sc.arpa-1.tar.xz %s\n' "$(sha "$KV_CACHE/grammar/libime-1.0-1/lm_sc.arpa-1.tar.xz")" \
  >"$work/trained.tsv"
build && fail "values fitted to another source build"
grep -q "were fitted to libime 0.9-1" "$work/err" || fail "the other source is not named: $(cat "$work/err")"
printf '# values\n# fitted to: %s\n' "$source_line" >"$work/trained.tsv"
build && fail "a build without a converter or a cached model passes"
grep -q "no converter" "$work/err" || fail "matching values stop for another reason: $(cat "$work/err")"

if ((failures)); then
  echo "0 passed, $failures failed"
  exit 1
fi
echo "1 passed, 0 failed"
