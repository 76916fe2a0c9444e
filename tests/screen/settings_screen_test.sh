#!/usr/bin/env bash
# With no settings file the compact settings window appears where the twips
# put it (no window manager: the geometry is ours alone, and the outer
# height is the window's own), its Open button reads 打开 in the Song face,
# and Escape ends the program.
source "$(dirname "$0")/lib.sh"
binary=$1
render_button=$2
shots=${SCREEN_SHOTS:-}

start_x
WORK=$(program_dir "$binary")

# 8550 twips wide at 15 twips a pixel; left (19200 - 8505) / 2 and top
# (10800 - 3375) / 2 twips; outside 5090 twips high, 339 pixels (+-1).
placed() {
    read -r x y w h <<<"$(outer_geometry "$id")"
    [ "$x $y $w" = "357 248 570" ] && [ "$h" -ge 338 ] && [ "$h" -le 340 ]
}
# The window has painted: not the black root any more.
painted() {
    shot "$WORK/settings.png"
    [ "$(colour_name "$(pixel "$WORK/settings.png" $((x + 285)) $((y + 150)))")" != black ]
}

# The Open button's glyphs, from the screenshot SHOT of the window at X,Y:
# the button is at 7140,750 twips in the frame at 30,1260, 1215 x 435
# twips: 478,134 in the window, 81 x 29; its inside with the background
# made white, cut to the ink, with a white margin to search in.
open_glyphs() {
    convert "$1" -crop "75x23+$(($2 + 481))+$(($3 + 137))" +repage -colorspace gray -level 0,88% \
        -fuzz 5% -trim +repage -bordercolor white -border 2 "$4"
}
# distance FACE GLYPHS: how far GLYPHS are from the toolkit's own 81 x 29
# button reading 打开 in FACE at 9 pt (0: the same pixels, 1: opposite).
distance() {
    local ref=$WORK/ref-${1// /}.png out
    [ -f "$ref" ] || {
        "$render_button" "$1" 9 打开 81 29 "$ref.full.png" 2>"$WORK/render.log" || fail "no reference in $1: $(cat "$WORK/render.log")"
        convert "$ref.full.png" -crop 75x23+3+3 +repage -colorspace gray -level 0,88% -fuzz 5% -trim +repage "$ref"
    }
    out=$(compare -metric RMSE -subimage-search "$2" "$ref" null: 2>&1 || true)
    sed -n 's/^[^(]*(\([0-9.e+-]*\)).*/\1/p' <<<"$out" | head -n1 | grep . || fail "compare said: $out"
}
# song_face GLYPHS: drawn in the Song face, much nearer it than a sans face.
song_face() {
    song=$(distance "Noto Serif CJK SC" "$1")
    sans=$(distance "Noto Sans CJK SC" "$1")
    awk -v song="$song" -v sans="$sans" 'BEGIN { exit !(song * 3 < sans) }'
}

start_program
id=$(wait_window 'V3.0') || fail "no settings window"
first=$(outer_geometry "$id")
wait_until 5 placed || fail "settings window at $x,$y ${w}x$h outside"
# It was never shown at another size or place first.
[ "$first" = "$x $y $w $h" ] || fail "settings window first at $first, then $x $y $w $h"
# No window manager: nothing is drawn around it.
[ "$(geometry "$id")" = "$x $y $w $h" ] || fail "settings window has a frame: $(geometry "$id") inside $x $y $w $h"
wait_until 5 painted || fail "nothing drawn in the settings window"
[ -n "$shots" ] && cp "$WORK/settings.png" "$shots/settings.png"
open_glyphs "$WORK/settings.png" "$x" "$y" "$WORK/open.png"
song_face "$WORK/open.png" || fail "打开 is not in the Song face: distance $song from it, $sans from a sans face"
echo "打开 against the Song face $song, against a sans face $sans"

expect_escape_ends "$id"
[ -f "$WORK/videoconfig.ini" ] && fail "a settings file was written without Apply"

# The check itself: with the Song face taken from the machine the same
# window draws 打开 in a sans face, and the check must tell.
cat >"$WORK/fonts.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont><glob>*/NotoSerifCJK*</glob></rejectfont></selectfont>
</fontconfig>
EOF
export FONTCONFIG_FILE=$WORK/fonts.conf
start_program
unset FONTCONFIG_FILE
id=$(wait_window 'V3.0') || fail "no settings window without the Song face"
wait_until 5 placed || fail "settings window without the Song face at $x,$y ${w}x$h"
wait_until 5 painted || fail "nothing drawn in the settings window without the Song face"
open_glyphs "$WORK/settings.png" "$x" "$y" "$WORK/open-sans.png"
song_face "$WORK/open-sans.png" && fail "the font check took a sans 打开 for the Song face: $song against $sans"
echo "without the Song face: 打开 against it $song, against a sans face $sans"
expect_escape_ends "$id"

echo "PASS: settings window at $x,$y ${w}x$h outside, 打开 in the Song face, ended on Escape"
