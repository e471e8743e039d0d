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
seed_home() {  # another plug-in, a user folder, and an older copy of ours with a stale file
  rm -rf "$HOME"
  mkdir -p "$HOME/.lv2/Other.lv2" "$HOME/.lv2/QRTVelmora.lv2" "$HOME/Music"
  echo "@prefix lv2: <http://lv2plug.in/ns/lv2core#> ." >"$HOME/.lv2/Other.lv2/manifest.ttl"
  echo old >"$HOME/.lv2/QRTVelmora.lv2/stale.ttl"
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
  [ -e "$HOME/.lv2/QRTVelmora.lv2/stale.ttl" ] && fail "the older bundle was merged, not replaced"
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
*) fail "unknown case $case_name" ;;
esac
echo "ok"
