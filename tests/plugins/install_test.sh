#!/usr/bin/env bash
# scripts/install-plugins.sh against a home folder of its own.
# Usage: install_test.sh INSTALL-SCRIPT BUILD-DIR CASE
#   broken       builds with a bundle missing or incomplete (the state a configured but
#                unbuilt tree is in, a missing module or TTL file, a cut module, a description
#                older than its module, no plug-in list): the script fails, names what is
#                wrong and the command to run, and the home folder is not touched at all
#   install      into a home that already holds other plug-ins and an older copy of ours:
#                every bundle lands whole, identical to the build's, the older copy is replaced
#                as a whole, lv2ls finds both plug-ins; velmora, its manual pages and the
#                user manual land beside them; a second run changes nothing in the
#                manifest; --uninstall removes exactly what was installed and the folders it
#                made, keeping the other plug-ins and a folder the user has put things in
#   interrupted  a copy that fails or comes out short part-way through: the script fails and
#                every installed bundle is the one that was there before, with no staging left
#   concurrent   two runs at once take turns and leave one complete install
#   userfiles    files the user put into installed bundles are kept (and named) by a reinstall
#                and by --uninstall
#   fulldisk     a disk that fills as the manifest is written: a clear message, the home as it was
#   dangling     ~/.lv2 a link to a folder that is gone: a clear message, nothing installed
# The BUILD-DIR is only read: broken builds are hard-linked copies whose files are replaced,
# never written through.
set -u
script=$1 build=$(cd "$2" && pwd) case_name=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; [ -f "$work/out.log" ] && sed 's/^/  out: /' "$work/out.log"; exit 1; }
[ -s "$build/plugins/plugins.txt" ] || fail "$build has no plug-in list"

export HOME=$work/home
unset XDG_DATA_HOME
# Everything under the home: folders by name, files by name, size, inode and change time, so
# a file replaced by an identical one still shows.
listing() { (cd "$HOME" && { find . -type d -printf '%p/\n'; find . ! -type d -printf '%p %y %s %i %C@\n'; } | sort); }
install() { bash "$script" "$@" >"$work/out.log" 2>&1; }
seed_home() {  # another plug-in, a user folder, and an older copy of ours
  rm -rf "$HOME"
  mkdir -p "$HOME/.lv2/Other.lv2" "$HOME/.lv2/QRTVelmora.lv2" "$HOME/Music"
  echo "@prefix lv2: <http://lv2plug.in/ns/lv2core#> ." >"$HOME/.lv2/Other.lv2/manifest.ttl"
  echo old >"$HOME/.lv2/QRTVelmora.lv2/manifest.ttl"
}
# Every bundle installed whole and identical to the build's, no staging left.
complete() {
  while read -r format bundle _; do
    dest=$HOME/.$format
    [ "$format" = jack ] && dest=$HOME/.local/bin
    diff -r "$build/plugins/$bundle" "$dest/$(basename "$bundle")" >/dev/null ||
      fail "$1: $dest/$(basename "$bundle") is not the build's $bundle"
  done <"$build/plugins/plugins.txt"
  [ -z "$(find "$HOME" -name '.*.new' -o -name '.*.old')" ] || fail "$1: staging copies left behind"
}
# A wrapper of a command in $work/bin, first in PATH: SCRIPT runs with the real command as $real.
wrap() {
  mkdir -p "$work/bin"
  printf '#!/bin/bash\nreal=%s\n%s\n' "$(command -v "$1")" "$2" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}
manifest=$work/home/.local/share/qrt-velmora/installed-plugins.txt

case $case_name in
broken)
  # name | how the build is broken (run in the copy's plugins/) | what the message names
  cases=(
    "unbuilt|find . -type f ! -name plugins.txt -delete|lv2/QRTVelmora.lv2/QRTVelmora.so is missing"
    "no clap|rm clap/QRTVelmoraMono.clap|clap/QRTVelmoraMono.clap is missing"
    "no ttl|rm lv2/QRTVelmora.lv2/QRTVelmora.ttl|QRTVelmora.ttl (named in manifest.ttl) is missing"
    "cut module|rm \"\$v\" && head -c 400000 \"$build/plugins/\$v\" >\"\$v\"|QRTVelmora.so is not a complete module"
    "old ttl|rm lv2/QRTVelmoraMono.lv2/manifest.ttl && cp $build/plugins/lv2/QRTVelmoraMono.lv2/manifest.ttl lv2/QRTVelmoraMono.lv2/ && touch -d '2001-01-01' lv2/QRTVelmoraMono.lv2/manifest.ttl|manifest.ttl is older than QRTVelmoraMono.so"
    "no list|rm plugins.txt|plugins/plugins.txt is missing"
    "no velmora|rm ../tools/velmora/velmora|tools/velmora/velmora is missing"
    "no manual pictures|rm -r ../share/doc/qrt-velmora/manual/images|manual/images is missing"
  )
  for c in "${cases[@]}"; do
    IFS='|' read -r name breakage expected <<<"$c"
    rm -rf "$work/build"
    mkdir -p "$work/build"
    cp -al "$build/plugins" "$work/build/plugins"
    mkdir -p "$work/build/tools/velmora"
    cp -al "$build/tools/velmora/velmora" "$work/build/tools/velmora/"
    cp -al "$build/share" "$work/build/share"
    # shellcheck disable=SC2034  # used by the breakages (eval)
    v=vst3/QRTVelmora.vst3/Contents/x86_64-linux/QRTVelmora.so
    (cd "$work/build/plugins" && eval "$breakage") || fail "$name: could not break the copy"
    seed_home
    before=$(listing)
    install --user --no-build "$work/build" && fail "$name: installed from a broken build"
    grep -qF -- "$expected" "$work/out.log" || fail "$name: the message does not say '$expected'"
    grep -qF -- "--target plugins" "$work/out.log" || fail "$name: the message does not say what to run"
    [ "$(listing)" = "$before" ] || fail "$name: the home folder changed"
    echo "ok: $name"
  done
  # The hard links must not have carried a change back into the build.
  bash "$script" --check "$build" >"$work/out.log" 2>&1 || fail "the build itself is no longer complete"
  ;;
install)
  seed_home
  mkdir -p "$HOME/.local/bin"  # exists before: must survive the uninstall
  before=$(listing)
  install --user "$build" || fail "install"
  while read -r format bundle _; do
    dest=$HOME/.$format
    [ "$format" = jack ] && dest=$HOME/.local/bin
    diff -r "$build/plugins/$bundle" "$dest/$(basename "$bundle")" >/dev/null ||
      fail "$dest/$(basename "$bundle") is not the build's $bundle"
    grep -qx "bundle $dest/$(basename "$bundle")" "$manifest" || fail "the manifest lacks $bundle"
  done <"$build/plugins/plugins.txt"
  # What goes with the plug-ins: the tool, its manual pages, the user manual where the
  # plug-ins look for it (share/doc/qrt-velmora above ~/.lv2 and ~/.local/bin).
  repo=$(cd "$(dirname "$script")/.." && pwd)
  for pair in "$build/tools/velmora/velmora|.local/bin/velmora" \
              "$repo/cmake/debian/velmora.1|.local/share/man/man1/velmora.1" \
              "$repo/cmake/debian/QRTVelmora.1|.local/share/man/man1/QRTVelmora.1" \
              "$build/share/doc/qrt-velmora/manual|.local/share/doc/qrt-velmora/manual"; do
    IFS='|' read -r src dest <<<"$pair"
    diff -r "$src" "$HOME/$dest" >/dev/null || fail "$HOME/$dest is not the build's $src"
    grep -qx "bundle $HOME/$dest" "$manifest" || fail "the manifest lacks $dest"
  done
  [ -x "$HOME/.local/bin/velmora" ] || fail "velmora is not executable"
  HOME=$work/run-home "$HOME/.local/bin/velmora" --version >/dev/null || fail "the installed velmora does not run"
  [ -f "$HOME/.lv2/Other.lv2/manifest.ttl" ] || fail "another plug-in was touched"
  [ -z "$(find "$HOME" -name '.*.new' -o -name '.*.old')" ] || fail "staging copies left behind"
  if command -v lv2ls >/dev/null; then
    found=$(LV2_PATH=$HOME/.lv2 lv2ls)
    for uri in https://www.vantreel.example/plugins/qrt-velmora https://www.vantreel.example/plugins/qrt-velmora-mono; do
      grep -qx "$uri" <<<"$found" || fail "lv2ls does not list $uri from ~/.lv2"
    done
  fi
  cp "$manifest" "$work/manifest.1"
  install --user "$build" || fail "second install"
  cmp -s "$manifest" "$work/manifest.1" || fail "a second install changed the manifest"

  mkdir -p "$HOME/.vst3/Other.vst3"  # the user adds a plug-in to a folder the install made
  install --user --uninstall || fail "uninstall"
  expected=$(printf '%s\n' "$before" | grep -v '^\./\.lv2/QRTVelmora\.lv2')
  after=$(listing | grep -v '^\./\.vst3')
  [ "$after" = "$expected" ] || fail "uninstall left or took something: $(diff <(echo "$expected") <(echo "$after"))"
  [ -d "$HOME/.vst3/Other.vst3" ] || fail "uninstall removed a plug-in it did not install"
  [ "$(ls -A "$HOME/.vst3")" = Other.vst3 ] || fail "uninstall left something in ~/.vst3"
  install --user --uninstall || fail "a second uninstall"
  grep -q "nothing to uninstall" "$work/out.log" || fail "a second uninstall does not say there is nothing"
  ;;
interrupted)
  seed_home
  install --user "$build" || fail "first install"
  # A cp that copies, then fails (or silently comes out short) on one bundle; the ones
  # before it were already staged.
  mkdir -p "$work/bin"
  real_cp=$(command -v cp)
  for fault in fails short; do
    cat >"$work/bin/cp" <<SH
#!/bin/sh
"$real_cp" "\$@" || exit 1
for last; do :; done
case "\$last" in
  *QRTVelmora.clap.new)
    if [ $fault = fails ]; then exit 1; fi
    head -c 100000 "\$last" >"\$last.cut" && mv "\$last.cut" "\$last" ;;
esac
SH
    chmod +x "$work/bin/cp"
    before=$(listing)
    PATH=$work/bin:$PATH install --user "$build" && fail "$fault: a failed copy was reported as success"
    grep -q "nothing was replaced" "$work/out.log" || fail "$fault: the message does not say nothing was replaced"
    [ "$(listing)" = "$before" ] || fail "$fault: installed bundles changed: $(diff <(echo "$before") <(listing))"
    echo "ok: $fault"
  done
  ;;
concurrent)
  # Two runs at once, the second started while the first copies (each copy made slow): they
  # take turns, both succeed, and one complete install is left.
  seed_home
  install --user "$build" || fail "first install"
  wrap cp 'sleep 0.2; exec "$real" "$@"'
  PATH=$work/bin:$PATH bash "$script" --user "$build" >"$work/a.log" 2>&1 &
  first=$!
  sleep 0.6
  PATH=$work/bin:$PATH bash "$script" --user "$build" >"$work/b.log" 2>&1 || { cat "$work/b.log"; fail "the second run failed"; }
  wait $first || { cat "$work/a.log"; fail "the first run failed"; }
  grep -q "waiting for it to finish" "$work/b.log" || fail "the second run did not wait: $(cat "$work/b.log")"
  complete concurrent
  ;;
userfiles)
  # Files the user put into installed bundles survive a reinstall and an uninstall, and the
  # script says it kept them.
  seed_home
  install --user "$build" || fail "first install"
  echo notes >"$HOME/.lv2/QRTVelmora.lv2/my-notes.txt"
  mkdir -p "$HOME/.vst3/QRTVelmora.vst3/Contents/Mine"
  echo art >"$HOME/.vst3/QRTVelmora.vst3/Contents/Mine/cover.png"
  install --user "$build" || fail "reinstall"
  [ "$(cat "$HOME/.lv2/QRTVelmora.lv2/my-notes.txt" 2>/dev/null)" = notes ] || fail "a reinstall deleted a user's file"
  [ -f "$HOME/.vst3/QRTVelmora.vst3/Contents/Mine/cover.png" ] || fail "a reinstall deleted a user's file in a folder"
  grep -q "kept 2 files" "$work/out.log" || fail "the reinstall does not say what it kept"
  install --user --uninstall || fail "uninstall"
  [ "$(cat "$HOME/.lv2/QRTVelmora.lv2/my-notes.txt" 2>/dev/null)" = notes ] || fail "uninstall deleted a user's file"
  [ -f "$HOME/.vst3/QRTVelmora.vst3/Contents/Mine/cover.png" ] || fail "uninstall deleted a user's file in a folder"
  grep -q "kept $HOME/.lv2/QRTVelmora.lv2" "$work/out.log" || fail "uninstall does not say what it kept"
  [ "$(cd "$HOME/.lv2/QRTVelmora.lv2" && find . ! -type d)" = ./my-notes.txt ] || fail "uninstall left files of its own"
  [ -e "$HOME/.clap/QRTVelmora.clap" ] && fail "uninstall left a plug-in"
  ;;
fulldisk)
  # The disk fills as the list of installed plug-ins is written: the script says so, and
  # the home is as it was, with an earlier install and without.
  for start in fresh installed; do
    seed_home
    [ $start = installed ] && { install --user "$build" || fail "first install"; }
    before=$(listing)
    wrap sort 'exec "$real" "$@" >/dev/full'
    PATH=$work/bin:$PATH install --user "$build" && fail "$start: a full disk was reported as success"
    rm -f "$work/bin/sort"
    grep -q "No space left on device" "$work/out.log" || fail "$start: the message does not say the disk is full"
    grep -q "nothing was installed" "$work/out.log" || fail "$start: the message does not say nothing was installed"
    [ "$(listing)" = "$before" ] || fail "$start: the home changed: $(diff <(echo "$before") <(listing))"
    echo "ok: $start"
  done
  ;;
dangling)
  # ~/.lv2 is a link to a folder that is gone: a clear message, nothing installed.
  seed_home
  rm -rf "$HOME/.lv2"
  ln -s "$HOME/gone/lv2" "$HOME/.lv2"
  before=$(listing)
  install --user "$build" && fail "installed through a dangling link"
  grep -q "is a link to $HOME/gone/lv2, which does not exist" "$work/out.log" || fail "the message does not name the link"
  [ "$(listing)" = "$before" ] || fail "the home changed: $(diff <(echo "$before") <(listing))"
  ;;
*) fail "unknown case $case_name" ;;
esac
echo "ok"
