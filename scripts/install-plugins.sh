#!/usr/bin/env bash
# Puts the built plug-ins where hosts look for them.
#   bash scripts/install-plugins.sh [--user | --system] [BUILD-DIR]
# --user (default): ~/.lv2, ~/.vst3, ~/.clap and ~/.local/bin (the JACK standalone);
# --system: /usr/lib/lv2, /usr/lib/vst3, /usr/lib/clap and /usr/local/bin (as root).
# Each bundle is copied to a temporary name beside its place and then renamed, so a host
# scanning meanwhile never sees half a bundle.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=user
build=build
for a in "$@"; do
  case $a in
    --user) mode=user ;;
    --system) mode=system ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) build=$a ;;
  esac
done
plugins=$build/plugins
[ -d "$plugins/lv2" ] || { echo "install-plugins: no plug-ins in $plugins (build first)" >&2; exit 1; }
if [ $mode = user ]; then
  lv2=$HOME/.lv2 vst3=$HOME/.vst3 clap=$HOME/.clap bin=$HOME/.local/bin
else
  lv2=/usr/lib/lv2 vst3=/usr/lib/vst3 clap=/usr/lib/clap bin=/usr/local/bin
fi
place() {  # SOURCE DESTINATION-FOLDER
  local name; name=$(basename "$1")
  mkdir -p "$2"
  rm -rf "$2/.$name.new"
  cp -r "$1" "$2/.$name.new"
  rm -rf "$2/$name"
  mv "$2/.$name.new" "$2/$name"
  echo "  $2/$name"
}
echo "install-plugins ($mode):"
for b in "$plugins"/lv2/*.lv2; do place "$b" "$lv2"; done
for b in "$plugins"/vst3/*.vst3; do place "$b" "$vst3"; done
for b in "$plugins"/clap/*.clap; do place "$b" "$clap"; done
for b in "$plugins"/bin/*; do [ -f "$b" ] && place "$b" "$bin"; done
