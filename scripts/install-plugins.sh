#!/usr/bin/env bash
# Puts the built plug-ins where hosts look for them, or takes them away again.
#   bash scripts/install-plugins.sh [--user | --system] [--no-build] [BUILD-DIR]
#   bash scripts/install-plugins.sh [--user | --system] --uninstall
#   bash scripts/install-plugins.sh --check [BUILD-DIR]
# --user (default): ~/.lv2, ~/.vst3, ~/.clap and ~/.local/bin (the JACK standalone and
#   velmora), with the manual pages in ~/.local/share/man/man1 and the user manual in
#   ~/.local/share/doc/qrt-velmora/manual;
# --system: /usr/lib/lv2, /usr/lib/vst3, /usr/lib/clap and /usr/local/bin, man and doc
#   under /usr/local/share (as root); it leaves alone what the Debian package qrt-velmora
#   installed there.
# BUILD-DIR defaults to the repository's build/.
#
# Before it touches any of those folders it checks every plug-in the build is meant to make
# (the list CMake writes to BUILD-DIR/plugins/plugins.txt): each bundle holds its module, and
# each LV2 bundle every file its manifest.ttl names, written after its module. What is missing
# is built first (cmake --build BUILD-DIR --target plugins) unless --no-build is given
# or BUILD-DIR belongs to another user; then it prints the command to run, and installs
# nothing. Every bundle is copied beside its place under a hidden name and compared with the
# build's; only when all copies are complete are they renamed into place, so a failed or
# interrupted run leaves the installed plug-ins as they were.
# What it installed (each bundle and every file in it) and the folders it made are listed in
# a manifest (~/.local/share/qrt-velmora/installed-plugins.txt; /usr/local/share/qrt-velmora/
# with --system): --uninstall removes exactly those files, then the bundle folders and the
# folders it made if they are left empty. Files someone else put into an installed bundle
# are kept, by a reinstall too, and named. Runs take turns (a lock on the home folder, or
# /usr/local with --system), so two at once leave one complete install.
# --check reports whether the build holds complete plug-ins and where (exit 0 when it does).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
mode=user action=install build=$repo/build may_build=yes
for a in "$@"; do
  case $a in
    --user) mode=user ;;
    --system) mode=system ;;
    --uninstall) action=uninstall ;;
    --check) action=check ;;
    --no-build) may_build=no ;;
    -h|--help) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "install-plugins: unknown option $a (see --help)" >&2; exit 2 ;;
    *) build=$(realpath -m -- "$a") ;;
  esac
done

if [ $mode = user ]; then
  lv2=$HOME/.lv2 vst3=$HOME/.vst3 clap=$HOME/.clap jack=$HOME/.local/bin
  manifest=${XDG_DATA_HOME:-$HOME/.local/share}/qrt-velmora/installed-plugins.txt
  share=$HOME/.local/share
else
  lv2=/usr/lib/lv2 vst3=/usr/lib/vst3 clap=/usr/lib/clap jack=/usr/local/bin
  manifest=/usr/local/share/qrt-velmora/installed-plugins.txt
  share=/usr/local/share
fi
# Installed with the plug-ins, and listed in the manifest the same way: the command-line
# tool beside the standalone, the manual pages, and the user manual where the plug-ins'
# "Manual: Open" looks for it (share/doc/qrt-velmora/manual above their folders).
man=$share/man/man1 doc=$share/doc/qrt-velmora
say() { echo "install-plugins: $*"; }
die() { echo "install-plugins: $*" >&2; exit 1; }
if [ $mode = system ] && [ $action != check ] && [ "$(id -u)" -ne 0 ]; then
  die "--system writes to /usr/lib and /usr/local: run it as root (sudo)"
fi

# One run at a time: two runs at once would stage under the same names and swap each
# other's bundles away. A lock on a folder that always exists, held until the run ends.
if [ $action != check ]; then
  lock_dir=$HOME
  [ $mode = system ] && lock_dir=/usr/local
  exec 9<"$lock_dir" || die "cannot open $lock_dir to take turns with other runs"
  if ! flock -n 9; then
    say "another install-plugins.sh run is at work; waiting for it to finish"
    flock 9 || die "cannot lock $lock_dir"
  fi
fi

# ---- uninstall: only what the manifest lists, only inside this mode's folders -------------
if [ $action = uninstall ]; then
  [ -f "$manifest" ] || { say "nothing to uninstall ($manifest does not exist)"; exit 0; }
  removed=0
  while read -r kind path; do
    [ "$kind" = bundle ] || continue
    name=$(basename -- "$path") parent=$(dirname -- "$path")
    case $parent in "$lv2"|"$vst3"|"$clap"|"$jack"|"$man"|"$doc") ;; *) say "skipping $path: not in a plug-in folder"; continue ;; esac
    case $name in .|..|.*) continue ;; esac
    rm -rf -- "$parent/.$name.new" "$parent/.$name.old"
    if [ -d "$path" ] && [ ! -L "$path" ] && grep -qF -- "file $path/" "$manifest"; then
      # The files it installed, then the folders they leave empty; anything else stays.
      while read -r fkind fpath; do
        [ "$fkind" = file ] || continue
        case $fpath in "$path"/*) rm -f -- "$fpath" ;; esac
      done <"$manifest"
      find "$path" -depth -type d -empty -delete 2>/dev/null || true
      if [ -e "$path" ]; then
        say "kept $path: it holds files that were not installed:"
        find "$path" ! -type d | sed 's/^/    /'
      else
        echo "  removed $path"
      fi
      removed=$((removed + 1))
    elif [ -e "$path" ] || [ -L "$path" ]; then
      # A manifest from before files were listed: the bundle as a whole.
      rm -rf -- "$path"; echo "  removed $path"; removed=$((removed + 1))
    fi
  done <"$manifest"
  # Then the folders it made, deepest first, and only those left empty.
  folders=$(sed -n 's/^folder //p' "$manifest" | awk '{ print length, $0 }' | sort -rn | cut -d' ' -f2-)
  rm -f -- "$manifest"
  rmdir -- "$(dirname -- "$manifest")" 2>/dev/null || true
  while read -r dir; do [ -z "$dir" ] || rmdir -- "$dir" 2>/dev/null || true; done <<<"$folders"
  say "removed $removed plug-in bundles and files"
  exit 0
fi

# ---- the build: is every plug-in complete? --------------------------------------------------
list=$build/plugins/plugins.txt
# A whole 64-bit ELF file: its magic, and its section table (the last thing the linker
# writes) inside the file.
is_elf() {
  [ -f "$1" ] && [ "$(head -c 5 -- "$1" | od -An -tx1 | tr -d ' \n')" = 7f454c4602 ] || return 1
  local shoff shentsize shnum
  read -r shoff < <(od -An -tu8 -j 40 -N 8 -- "$1")
  read -r shentsize shnum < <(od -An -tu2 -j 58 -N 4 -- "$1")
  [ $((shoff + shentsize * shnum)) -le "$(stat -c %s -- "$1")" ]
}
# problems FORMAT BUNDLE MODULE: prints what is wrong with the bundle; nothing when whole.
problems() {
  local format=$1 bundle=$2 module=$3 file f
  file=$bundle
  [ "$module" = . ] || file=$bundle/$module
  if [ ! -e "$file" ]; then echo "$file is missing"; return; fi
  case $format in
    man) [ -s "$file" ] || echo "$file is empty"; return ;;
    manual) [ -n "$(ls -A -- "$bundle/images" 2>/dev/null)" ] || echo "$bundle/images is missing"; return ;;
  esac
  is_elf "$file" || { echo "$file is not a complete module"; return; }
  if [ "$format" = lv2 ]; then
    [ -s "$bundle/manifest.ttl" ] || { echo "$bundle/manifest.ttl is missing"; return; }
    grep -q "<$module>" "$bundle/manifest.ttl" || echo "$bundle/manifest.ttl does not name $module"
    # Every file the description names by a relative IRI: the module and its .ttl files.
    for f in $(grep -o '<[^<>:/ ]*>' "$bundle/manifest.ttl" | tr -d '<>' | sort -u); do
      [ -s "$bundle/$f" ] || echo "$bundle/$f (named in manifest.ttl) is missing"
    done
    # Written by the build after the module: an older one describes an older module.
    if [ "$file" -nt "$bundle/manifest.ttl" ]; then echo "$bundle/manifest.ttl is older than $module"; fi
  fi
}
# What goes with the plug-ins (KIND PATH MODULE, PATH from the build folder; the manual
# pages from the sources): the build makes velmora and the manual as part of `plugins`.
extras=("tool tools/velmora/velmora ." "man cmake/debian/velmora.1 ." "man cmake/debian/QRTVelmora.1 ."
        "manual share/doc/qrt-velmora/manual index.html")
src_of() {
  case $1 in
    lv2|vst3|clap|jack) echo "$build/plugins/$2" ;;
    man) echo "$repo/$2" ;;
    *) echo "$build/$2" ;;
  esac
}
entries=()
check_build() {  # fills entries, prints the problems, fails when there are any
  local format bundle module out="" p
  entries=()
  if [ ! -s "$list" ]; then
    echo "$build makes no plug-ins: $list is missing (not configured yet, or configured with VELMORA_PLUGINS=OFF, or dpf-source and X11 are missing: bash scripts/setup.sh)"
    return 1
  fi
  while read -r format bundle module; do
    [ -n "$format" ] || continue
    entries+=("$format $bundle $module")
  done < <(cat -- "$list"; printf '%s\n' "${extras[@]}")
  for e in "${entries[@]}"; do
    read -r format bundle module <<<"$e"
    p=$(problems "$format" "$(src_of "$format" "$bundle")" "$module")
    [ -z "$p" ] || out+="$p"$'\n'
  done
  [ -z "$out" ] || { printf '%s' "$out"; return 1; }
}
# A configured build only needs its targets built (configuring again would copy and patch DPF
# again and rebuild every plug-in); a new one is configured by scripts/build.sh.
shown=${build#"$repo"/}
if [ -f "$build/CMakeCache.txt" ]; then
  build_run=(cmake --build "$build" --target plugins)
  build_command="cmake --build $shown --target plugins"
else
  build_run=(bash "$repo/scripts/build.sh" "$build" -- --target plugins)
  build_command="bash scripts/build.sh $shown -- --target plugins"
  [ "$shown" != "$build" ] || build_command="bash $repo/scripts/build.sh $build -- --target plugins"
fi

if [ $action = check ]; then
  if report=$(check_build); then
    check_build >/dev/null
    say "complete plug-ins (and what goes with them) in $build:"
    for e in "${entries[@]}"; do read -r format bundle module <<<"$e"; printf "  %-6s %s\n" "$format" "$(src_of "$format" "$bundle")"; done
    exit 0
  fi
  say "the plug-ins in $build are not complete:"; printf '%s\n' "$report" | sed 's/^/  /'
  say "build them with: $build_command"
  exit 1
fi

if ! report=$(check_build); then
  owner_ok=no
  if [ -e "$build" ]; then [ -O "$build" ] && owner_ok=yes; else [ -O "$(dirname -- "$build")" ] && owner_ok=yes; fi
  if [ $may_build = yes ] && [ $owner_ok = yes ]; then
    say "the plug-ins are not built yet; building them: $build_command"
    "${build_run[@]}" || die "the build failed; nothing was installed"
  fi
  if ! report=$(check_build); then
    echo "install-plugins: nothing was installed; the plug-ins in $build are not complete:" >&2
    printf '%s\n' "$report" | sed 's/^/  /' >&2
    die "build them with: $build_command   (then run this again)"
  fi
fi
check_build >/dev/null

# ---- install: stage every bundle, check every copy, then rename them all into place ---------
dest_of() { case $1 in lv2) echo "$lv2" ;; vst3) echo "$vst3" ;; clap) echo "$clap" ;; jack|tool) echo "$jack" ;; man) echo "$man" ;; manual) echo "$doc" ;; esac; }
if [ $mode = system ] && command -v dpkg-query >/dev/null; then
  for e in "${entries[@]}"; do
    read -r format bundle module <<<"$e"
    target=$(dest_of "$format")/$(basename "$bundle")
    if owner=$(dpkg-query -S "$target" 2>/dev/null); then
      die "$target belongs to the Debian package ${owner%%:*}; nothing was installed (remove the package first, or install with --user)"
    fi
  done
fi

made=()  # folders this run creates, outermost first
make_folder() {
  local dir=$1 missing=()
  while [ ! -d "$dir" ]; do
    if [ -L "$dir" ]; then
      die "$dir is a link to $(readlink -- "$dir"), which does not exist: create that folder or remove the link; nothing was installed"
    fi
    [ -e "$dir" ] && die "$dir exists and is not a folder; nothing was installed"
    missing=("$dir" "${missing[@]}"); dir=$(dirname -- "$dir")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  mkdir -p -- "$1"
  made+=("${missing[@]}")
}
staged=()
kept=()
finished=no
cleanup() {
  [ $finished = yes ] && return
  local s
  for s in "${staged[@]}"; do rm -rf -- "$s"; done
  local i
  for ((i = ${#made[@]} - 1; i >= 0; i--)); do rmdir -- "${made[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT

for e in "${entries[@]}"; do
  read -r format bundle module <<<"$e"
  src=$(src_of "$format" "$bundle") dest=$(dest_of "$format") name=$(basename "$bundle")
  make_folder "$dest"
  stage=$dest/.$name.new
  rm -rf -- "$stage" "$dest/.$name.old"
  staged+=("$stage")
  cp -R --preserve=timestamps -- "$src" "$stage" || die "copying $src to $dest failed; nothing was replaced"
  if ! diff -rq -- "$src" "$stage" >/dev/null || [ -n "$(problems "$format" "$stage" "$module")" ]; then
    die "the copy of $src in $dest is incomplete; nothing was replaced"
  fi
  # Files someone else put into the installed bundle (neither the build's nor listed as
  # installed) go into the new one at the same place.
  if [ -d "$dest/$name" ] && [ ! -L "$dest/$name" ] && [ -d "$src" ]; then
    while IFS= read -r -d '' f; do
      rel=${f#"$dest/$name"/}
      if [ -e "$src/$rel" ] || [ -L "$src/$rel" ]; then continue; fi
      if [ -f "$manifest" ] && grep -qxF -- "file $dest/$name/$rel" "$manifest"; then continue; fi
      mkdir -p -- "$(dirname -- "$stage/$rel")" && cp -a -- "$f" "$stage/$rel" ||
        die "could not keep $f in the new copy; nothing was replaced"
      kept+=("$dest/$name/$rel")
    done < <(find "$dest/$name" ! -type d -print0)
  fi
done

# The manifest first, so that even a run stopped among the renames is undone by --uninstall.
make_folder "$(dirname -- "$manifest")"
staged+=("$manifest.new")
manifest_lines() {
  local e format bundle module d src drop=()
  for e in "${entries[@]}"; do
    read -r format bundle module <<<"$e"
    drop+=(-e "file $(dest_of "$format")/$(basename "$bundle")/")
  done
  # The files of the bundles installed now are listed afresh.
  if [ -f "$manifest" ]; then grep -vF "${drop[@]}" -- "$manifest" || true; fi
  for e in "${entries[@]}"; do
    read -r format bundle module <<<"$e"
    d=$(dest_of "$format")/$(basename "$bundle")
    echo "bundle $d"
    src=$(src_of "$format" "$bundle")
    if [ -d "$src" ]; then (cd "$src" && find . ! -type d -printf "file $d/%P\n"); fi
  done
  for d in "${made[@]}"; do echo "folder $d"; done
}
# A full disk shows here first: say so, and leave everything as it was.
if ! err=$(manifest_lines | sort -u 2>&1 >"$manifest.new"); then
  rm -f -- "$manifest.new"
  die "could not write the list of installed plug-ins $manifest.new: ${err:-write error} (is the disk full?); nothing was installed"
fi
mv -f -- "$manifest.new" "$manifest" || die "could not replace $manifest; nothing was installed"
say "installing ($mode):"
for e in "${entries[@]}"; do
  read -r format bundle module <<<"$e"
  dest=$(dest_of "$format") name=$(basename "$bundle")
  if [ -d "$dest/$name" ] && [ ! -L "$dest/$name" ]; then
    mv -T -- "$dest/$name" "$dest/.$name.old"
    mv -T -- "$dest/.$name.new" "$dest/$name"
    rm -rf -- "$dest/.$name.old"
  else
    mv -T -f -- "$dest/.$name.new" "$dest/$name"
  fi
  echo "  $dest/$name"
done
finished=yes
if [ ${#kept[@]} -gt 0 ]; then
  say "kept ${#kept[@]} files that were not installed, in the new bundles at the same places:"
  printf '    %s\n' "${kept[@]}"
fi
say "${#entries[@]} bundles and files installed; hosts find them at their next plug-in scan (uninstall: bash scripts/install-plugins.sh --$mode --uninstall)"
