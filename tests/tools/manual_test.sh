#!/usr/bin/env bash
# The user manual as the build lays it out, held to the product it describes.
# Usage: manual_test.sh MANUAL-DIR VELMORA
#  - every picture the page shows was drawn by the build, as a PNG of the editor's size;
#  - every link inside the page leads to a section of it;
#  - every factory preset `velmora presets` lists is named in the page, and every
#    category it lists has its heading;
#  - the texts the editor shows for the LV2 build (version tag, about line, folder
#    button) are the ones the page quotes.
set -u
dir=$1 velmora=$2
page=$dir/index.html
fail() { echo "FAIL: $*"; exit 1; }
[ -s "$page" ] || fail "no manual at $page"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config USERPROFILE=$work/home
mkdir -p "$HOME"

for src in $(grep -o 'src="[^"]*"' "$page" | sed 's/^src="//; s/"$//'); do
  [ -s "$dir/$src" ] || fail "the page shows $src, which the build did not make"
  # A PNG's signature, then its header's width and height (big-endian, bytes 16..23).
  head=$(head -c 24 -- "$dir/$src" | od -An -tx1 | tr -d ' \n')
  [ "${head:0:16}" = 89504e470d0a1a0a ] || fail "$src is not a PNG"
  [ "${head:32:16}" = 0000019000000147 ] || fail "$src is not the editor's size (400 x 327): ${head:32:16}"
done
ids=$(grep -o 'id="[^"]*"' "$page" | sed 's/^id="//; s/"$//' | sort -u)
for anchor in $(grep -o 'href="#[^"]*"' "$page" | sed 's/^href="#//; s/"$//' | sort -u); do
  grep -qx -- "$anchor" <<<"$ids" || fail "the link #$anchor leads nowhere"
done

"$velmora" presets >"$work/presets.txt" || fail "velmora presets"
# Lines "N  NAME  CATEGORY  Process ...": the name and category sit before the Process column.
sed -n 's/^[0-9][0-9]* \{1,\}\(.*[^ ]\) \{2,\}\([^ ].*[^ ]\|-\) \{2,\}\(Valve\|Clear\|Off\) .*/\1|\2/p' "$work/presets.txt" >"$work/bank.txt"
[ "$(wc -l <"$work/bank.txt")" -eq 33 ] || fail "could not read the 33 factory presets: $(cat "$work/presets.txt")"
# The page writes names as HTML; these names need no escaping.
while IFS='|' read -r name category; do
  grep -qF -- "$name" "$page" || fail "the manual does not name the factory preset \"$name\""
  [ "$category" = - ] || grep -qF -- "<h3>$category</h3>" "$page" || fail "the manual has no heading for \"$category\""
done <"$work/bank.txt"

for text in "lv2.x64" "LV2 plug-in for Linux" "Show in file manager" "Could not open user manual"; do
  grep -qF -- "$text" "$page" || fail "the manual does not quote \"$text\""
done
echo "ok: $(grep -c . "$work/bank.txt") presets, $(grep -o 'src="' "$page" | wc -l) pictures"
