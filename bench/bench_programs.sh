# Sourced by the bench scripts that run programs a build may lack (the Windows build leaves its
# timing programs out of its default build). bench_programs SOURCE BUILD PRESET TARGET... sets
# $programs to BUILD when it has every target's program under bench/, and otherwise to a build
# folder of the bench's own beside it (BUILD-bench, configured from PRESET over SOURCE) where
# the targets are built. The build a bench is pointed at is only read: a build into it would
# relink what is under test from other sources, and race a build its owner runs there.
bench_programs() {
  local source=$1 build=$2 preset=$3 exe= target
  shift 3
  [[ $preset == mingw ]] && exe=.exe
  programs=$build
  for target in "$@"; do
    [[ -x $build/bench/$target$exe ]] && continue
    programs=$build-bench
    cmake -S "$source" --preset "$preset" -B "$programs" >/dev/null
    cmake --build "$programs" --target "$@" >/dev/null
    return
  done
}
