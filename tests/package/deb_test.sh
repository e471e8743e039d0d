#!/usr/bin/env bash
# The Debian package on this machine: made with `cpack -G DEB` from a build, checked with
# lintian (when installed), installed with apt, used from the system folders (lv2ls lists
# both plug-ins, /usr/bin/velmora runs, Ardour's VST3 scanner finds both bundles in
# /usr/lib/vst3, install-plugins.sh --system leaves the package's files alone), removed with
# apt, and nothing of it left behind.
# Usage: deb_test.sh BUILD-DIR     (a build with the plug-ins and velmora built)
# It installs into /usr: run it as root on a machine meant for it (scripts/test.sh does so in
# CI only). It refuses to run when the package is already installed or when installing it
# would pull in any other package, and it removes the package whatever happens.
set -euo pipefail
build=$(cd "$1" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
pkg=qrt-velmora
uris=(https://www.vantreel.example/plugins/qrt-velmora https://www.vantreel.example/plugins/qrt-velmora-mono)
fail() { echo "FAIL: $*" >&2; exit 1; }
is_installed() { dpkg-query -W -f '${Status}' $pkg 2>/dev/null | grep -q ' installed$'; }
[ "$(id -u)" -eq 0 ] || fail "needs root: it installs the package"
is_installed && fail "$pkg is already installed on this machine; not touching it"
[ -e /usr/local/share/qrt-velmora ] && fail "install-plugins.sh --system has installed here; not touching it"

work=$(mktemp -d)
chmod 755 "$work"  # apt reads the package as its own user
installed=no
cleanup() {
  if [ $installed = yes ] && is_installed; then
    echo "deb_test: removing $pkg after a failure"
    dpkg --purge $pkg >/dev/null 2>&1 || true
  fi
  # In case install-plugins.sh --system wrote where it must not have.
  if [ -f /usr/local/share/qrt-velmora/installed-plugins.txt ]; then
    bash "$repo/scripts/install-plugins.sh" --system --uninstall >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
export DEBIAN_FRONTEND=noninteractive

# ---- the package ----------------------------------------------------------------------------
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
(cd "$build" && cpack -G DEB -B "$work/deb") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$work/deb/${pkg}_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/deb")"
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | grep -v '^$' >"$work/contents"
for f in /usr/bin/velmora /usr/bin/QRTVelmora /usr/share/doc/$pkg/README.md /usr/share/doc/$pkg/copyright \
         /usr/share/doc/$pkg/examples/pipewire/velmora-mic.conf \
         /usr/share/man/man1/velmora.1.gz /usr/share/doc/$pkg/manual/index.html \
         /usr/share/doc/$pkg/manual/images/editor.png \
         /usr/lib/lv2/QRTVelmora.lv2/QRTVelmora.so /usr/lib/lv2/QRTVelmora.lv2/manifest.ttl \
         /usr/lib/lv2/QRTVelmoraMono.lv2/QRTVelmoraMono.ttl /usr/lib/clap/QRTVelmora.clap \
         /usr/lib/clap/QRTVelmoraMono.clap /usr/lib/vst3/QRTVelmora.vst3/Contents/x86_64-linux/QRTVelmora.so \
         /usr/lib/vst3/QRTVelmoraMono.vst3/Contents/x86_64-linux/QRTVelmoraMono.so; do
  grep -qx "$f" "$work/contents" || fail "the package lacks $f"
done
# The user's README and manual; the developer notes stay in the sources.
if grep -q 'DEVELOPERS' "$work/contents"; then fail "the package ships the developer notes"; fi
stray=$(grep -v -E '^/usr(/bin(/velmora|/QRTVelmora)?|/lib(/lv2|/vst3|/clap)?(/QRTVelmora.*)?|/share(/doc(/qrt-velmora(/.*)?)?|/man(/man1(/(velmora|QRTVelmora)\.1\.gz)?)?)?)?$' "$work/contents" || true)
[ -z "$stray" ] || fail "the package holds more than the plug-ins, velmora and its documentation: $stray"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsndfile1 libcairo2 libsleef3 libx11-6; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
echo "deb_test: $(basename "$deb") made and checked (${SECONDS} s)"
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian reports errors"; }
  echo "deb_test: lintian: no errors, $(grep -c '^W:' "$work/lintian.log" || true) warnings"
fi

# ---- installed ----------------------------------------------------------------------------
# Only this package may come in: anything else apt brought would stay behind.
others=$(apt-get install -s --no-install-recommends "$deb" 2>/dev/null | sed -n 's/^Inst \([^ ]*\).*/\1/p' | grep -vx $pkg || true)
[ -z "$others" ] || fail "installing the package would also install: $others"
while read -r p; do if [ -e "$p" ]; then echo "$p"; fi; done <"$work/contents" >"$work/existed"
installed=yes
apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; }
is_installed || fail "dpkg does not list $pkg as installed"

# lv2ls with a home of its own: only the system folders count.
found=$(env -u LV2_PATH HOME=$work/home lv2ls)
for uri in "${uris[@]}"; do grep -qx "$uri" <<<"$found" || fail "lv2ls does not list $uri"; done
[ "$(/usr/bin/velmora --version)" = "velmora $version" ] || fail "/usr/bin/velmora --version: $(/usr/bin/velmora --version 2>&1)"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ -x "$scanner" ]; then
  for pair in "QRTVelmora=QRT Velmora" "QRTVelmoraMono=QRT Velmora Mono"; do
    bundle=${pair%%=*} name=${pair#*=}
    HOME=$work/home XDG_CACHE_HOME=$work/home/.cache LD_LIBRARY_PATH=/usr/lib/ardour7 \
      "$scanner" -f "/usr/lib/vst3/$bundle.vst3" >"$work/scan.log" 2>&1 || fail "Ardour's VST3 scanner rejects /usr/lib/vst3/$bundle.vst3"
    grep -qx "\[Info\]: Found Plugin: $name" "$work/scan.log" || fail "Ardour's VST3 scanner does not find $name"
  done
else
  echo "deb_test: no Ardour VST3 scanner ($scanner); that check skipped"
fi
echo "deb_test: installed and used (${SECONDS} s)"
# install-plugins.sh --system must not overwrite what the package owns.
if bash "$repo/scripts/install-plugins.sh" --system --no-build "$build" >"$work/ip.log" 2>&1; then
  fail "install-plugins.sh --system overwrote the package's files"
fi
grep -q "belongs to the Debian package $pkg" "$work/ip.log" || { cat "$work/ip.log"; fail "install-plugins.sh --system does not say why it refuses"; }
[ -z "$(dpkg --verify $pkg)" ] || fail "the package's files changed: $(dpkg --verify $pkg)"

# ---- removed --------------------------------------------------------------------------------
apt-get remove -y -qq $pkg >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get remove"; }
installed=no
is_installed && fail "$pkg is still installed"
# Not even dpkg's record of it ("rc", which a package with a postrm keeps until purged).
dpkg-query -W $pkg >/dev/null 2>&1 && fail "dpkg still lists $pkg: $(dpkg-query -W -f '${Status}' $pkg)"
left=$(while read -r p; do
  if [ -e "$p" ] && ! grep -qx "$p" "$work/existed"; then echo "$p"; fi
done <"$work/contents")
[ -z "$left" ] || fail "left behind after apt-get remove: $left"
found=$(env -u LV2_PATH HOME=$work/home lv2ls)
for uri in "${uris[@]}"; do if grep -qx "$uri" <<<"$found"; then fail "lv2ls still lists $uri"; fi; done
echo "deb_test: $(basename "$deb") made, installed, used and removed (${SECONDS} s)"
