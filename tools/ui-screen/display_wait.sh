# Sourced inside the window checks' display runs: waits for what the X display shows instead of
# a fixed time, since on a busy machine a frame under Wine can take seconds.
area_shot() {  # area_shot FILE X Y W H: that part of the display
  import -window root -crop "${4}x${5}+${2}+${3}" +repage "$1" 2> /dev/null
}
alike() {  # alike A B: two pictures differ in 20 pixels at most
  local n
  n=$(compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 || true)
  [[ "${n%%.*}" =~ ^[0-9]+$ ]] && [ "${n%%.*}" -le 20 ]
}
hold_still() {  # hold_still FILE X Y W H: the area once two shots in a row are alike (10 s at most)
  local file=$1
  shift
  area_shot "$file" "$@"
  for _ in $(seq 40); do
    sleep 0.25
    area_shot "$file.next.png" "$@"
    alike "$file.next.png" "$file" && { rm -f "$file.next.png"; return 0; }
    mv "$file.next.png" "$file"
  done
  return 1
}
changes_from() {  # changes_from BEFORE SECONDS X Y W H: true once the area differs from BEFORE
  local before=$1 end=$((SECONDS + $2))
  shift 2
  while ((SECONDS < end)); do
    area_shot "$before.now.png" "$@"
    alike "$before.now.png" "$before" || { rm -f "$before.now.png"; return 0; }
    sleep 0.25
  done
  rm -f "$before.now.png"
  return 1
}
window_place() {  # window_place WINDOW: sets X Y WIDTH HEIGHT once the window stays put (10 s at most)
  local before=
  for _ in $(seq 40); do
    eval "$(xdotool getwindowgeometry --shell "$1")"
    [ "$before" = "$X $Y $WIDTH $HEIGHT" ] && return 0
    before="$X $Y $WIDTH $HEIGHT"
    sleep 0.25
  done
}
