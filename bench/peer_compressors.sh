#!/usr/bin/env bash
# The product against the compressors Debian packages, in one run, through one host:
# lv2host's block loop (tools/lv2host) for every plug-in, timing only that loop in the
# thread's CPU time, and the same loop around the bare processor (bench/velmora_block_loop)
# until the product's own LV2 bundle is built, then through that bundle.
#
#   bench/peer_compressors.sh [BUILD_DIR] [--rounds N] [--block N]... [--instances N]
#                             [--no-callgrind] [--no-install]
#
# Material: 60 s of stereo 48 kHz pink noise with a 2.5 Hz tremolo, peak -6 dBFS (sox,
# repeatable seed). One table at 512-frame blocks and one at 64 (--block N, repeatable,
# names the sizes instead).
# Then a mix: N instances (default 100; --instances 0 leaves it out) of the product, x42
# darc, Calf and LSP, each in one lv2host process (`lv2host mix`) at 64-frame blocks: the
# time to instantiate them, the memory each takes (the host's buffers apart), and the CPU of
# one pass of the material through all of them, in paired rounds like the tables.
# Rounds are paired: each round runs every entry once, in an order that rotates from round
# to round, so a busy moment of the machine falls on all of them alike; the ratio to the
# product is taken within each round, and the table shows medians over the rounds.
# Instructions per stereo frame come from one callgrind pass per entry, counting only the
# block loop (callgrind is repeatable to the instruction; CPU times on shared machines are not).
#
# The peers stay out of the build's dependencies: this script installs their Debian packages
# when they are missing (as root, or through sudo).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
rounds=9
blocks=()
instances=100
callgrind=1
install=1
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --block) blocks+=("$2"); shift 2 ;;
    --instances) instances=$2; shift 2 ;;
    --no-callgrind) callgrind=0; shift ;;
    --no-install) install=0; shift ;;
    -h|--help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
[ ${#blocks[@]} -gt 0 ] || blocks=(512 64)

lv2host="$build/tools/lv2host/lv2host"
product_loop="$build/bench/velmora_block_loop"
for exe in "$lv2host" "$product_loop"; do
  [ -x "$exe" ] || { echo "no $exe: build first (cmake --build $build --target lv2host velmora_block_loop)" >&2; exit 1; }
done
command -v sox >/dev/null || { echo "sox is not installed" >&2; exit 1; }
[ "$callgrind" = 0 ] || command -v valgrind >/dev/null || { echo "valgrind is not installed (or pass --no-callgrind)" >&2; exit 1; }

# --- the peers --------------------------------------------------------------------------
packages=(x42-plugins lsp-plugins-lv2 calf-plugins zam-plugins invada-studio-plugins-lv2 mda-lv2)
missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  [ "$install" = 1 ] || { echo "missing packages: ${missing[*]}" >&2; exit 1; }
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  echo "installing ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Each entry: label | how it is run | settings. Thresholds are set well under the material's
# level (RMS about -21 dBFS), ratios at 4:1 where the plug-in counts that way, no make-up
# gain, so every one of them compresses; the table's swing column shows that it did.
peers=(
  "x42 darc|http://gareus.org/oss/lv2/darc#stereo|--set threshold=-40 --set Ratio=1"
  "LSP Compressor Stereo|http://lsp-plug.in/plugins/lv2/compressor_stereo|--set al=0.0316 --set cr=4"
  "Calf Compressor|http://calf.sourceforge.net/plugins/Compressor|--set threshold=0.0316 --set ratio=4"
  "ZamCompX2|urn:zamaudio:ZamCompX2|--set thr=-30 --set rat=4"
  "Invada Compressor|http://invadarecords.com/plugins/lv2/compressor/stereo|--set threshold=-30 --set ratio=4"
  "mda Limiter|http://drobilla.net/plugins/mda/Limiter|--set thresh=0.5 --set output=0.5"
)

# --- the product ------------------------------------------------------------------------
# Its stereo LV2 from this build when there is one: a bundle whose plug-in is named
# "QRT Velmora".
product_bundle="" product_uri=""
while IFS= read -r bundle; do
  uri=$("$lv2host" list --bundle "$bundle" 2>/dev/null | awk -F'\t' '$2 == "QRT Velmora" { print $1; exit }')
  if [ -n "$uri" ]; then product_bundle=$bundle product_uri=$uri; break; fi
done < <(find "$build" -maxdepth 6 -type d -name '*.lv2' 2>/dev/null | sort)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

entries=()
if [ -n "$product_uri" ]; then
  # Default is the plug-in's first preset; the worst case sets the enumerations by label.
  # A setting the bundle does not take (a renamed port) drops that row with a note.
  for row in "Default|--preset Default" \
             "Valve 6:1 x0.25|--preset Default --set process=Valve --set ratio=6:1 --set attack_ratio=x0.25"; do
    IFS='|' read -r name settings <<<"$row"
    # shellcheck disable=SC2086
    if "$lv2host" save "$product_uri" "$work/check" --bundle "$product_bundle" $settings 2>"$work/check.err"; then
      entries+=("QRT Velmora $name (LV2)|lv2:$product_uri|--bundle $product_bundle $settings")
    else
      echo "skipping QRT Velmora $name (LV2): $(head -1 "$work/check.err")" >&2
    fi
  done
fi
entries+=("QRT Velmora Default (processor)|product|--preset Default")
entries+=("QRT Velmora Valve 6:1 x0.25 (processor)|product|--preset Default --set Process=Valve --set Ratio=6:1 --set AttackRatio=x0.25")
for p in "${peers[@]}"; do
  IFS='|' read -r label uri settings <<<"$p"
  entries+=("$label|lv2:$uri|$settings")
done
reference=0  # the first entry: the product, through its LV2 when it exists

sox -R -n -r 48000 -b 24 -c 2 "$work/swing.wav" synth 60 pinknoise tremolo 2.5 90 norm -6 2>/dev/null
frames=$((60 * 48000))

# Runs entry $1 once; extra arguments go before the entry's own (valgrind and its options).
run_entry() {
  local index=$1
  shift
  local label how settings
  IFS='|' read -r label how settings <<<"${entries[$index]}"
  # shellcheck disable=SC2086  # settings are words by design
  if [ "$how" = product ]; then
    "$@" "$product_loop" "$work/swing.wav" --rounds 1 --block "$block" $settings
  else
    "$@" "$lv2host" time "${how#lv2:}" "$work/swing.wav" --rounds 1 --block "$block" $settings
  fi
}

n=${#entries[@]}
echo "product: $( [ -n "$product_uri" ] && echo "LV2 $product_uri ($product_bundle)" || echo "no LV2 bundle in $build: the processor through the same block loop")"
# The engine's dispatch level (the SLEEF variants it calls): the product's LV2 bundle picks
# the same on this machine, as both decide it from the processor and VELMORA_DISPATCH.
# valgrind's processor has no AVX-512, so the callgrind pass runs at "fma" at most.
echo "dispatch level: $("$product_loop" --dispatch-level)${VELMORA_DISPATCH:+ (VELMORA_DISPATCH=$VELMORA_DISPATCH)}; under callgrind: $(valgrind -q "$product_loop" --dispatch-level 2>/dev/null || echo '?')"
echo "branch $(git rev-parse --abbrev-ref HEAD 2>/dev/null || echo '?') at $(git rev-parse --short HEAD 2>/dev/null || echo '?'); $rounds paired rounds of $n entries; load average $(cut -d' ' -f1-3 /proc/loadavg)"
peer_table() {
  local block=$1 r k i line total
  echo
  echo "== $block-frame blocks"
  for ((r = 0; r < rounds; r++)); do
    for ((k = 0; k < n; k++)); do
      i=$(((k + r) % n))
      line=$(run_entry "$i" 2>"$work/err.$i" | grep '^cpu_median_s=') || { cat "$work/err.$i" >&2; exit 1; }
      echo "$r $i $line" >>"$work/times.$block"
    done
    printf '.'
  done
  echo

  if [ "$callgrind" = 1 ]; then
    for ((i = 0; i < n; i++)); do
      run_entry "$i" valgrind --tool=callgrind --callgrind-out-file="$work/cg.$block.$i" \
        --toggle-collect='lv2host::runBlockLoop*' >/dev/null 2>"$work/cgerr.$i" || { cat "$work/cgerr.$i" >&2; exit 1; }
      total=$(grep -E '^summary:|^totals:' "$work/cg.$block.$i" | head -1 | awk '{print $2}')
      echo "$i $total" >>"$work/instructions.$block"
      printf '.'
    done
    echo
  fi

  # Medians per entry: CPU seconds, ratio to the reference within each round; swing in -> out.
  awk -v n="$n" -v ref="$reference" -v frames="$frames" -v labels="$(printf '%s\n' "${entries[@]}" | cut -d'|' -f1 | paste -sd'|')" \
      -v ifile="$work/instructions.$block" '
    function median(list, count,    sorted, i, j, t) {
      for (i = 1; i <= count; i++) sorted[i] = list[i]
      for (i = 2; i <= count; i++) for (j = i; j > 1 && sorted[j-1] > sorted[j]; j--) { t = sorted[j]; sorted[j] = sorted[j-1]; sorted[j-1] = t }
      return count % 2 ? sorted[(count + 1) / 2] : (sorted[count / 2] + sorted[count / 2 + 1]) / 2
    }
    {
      split($3, kv, "="); cpu[$1, $2] = kv[2]; rounds[$1] = 1
      for (f = 3; f <= NF; f++) { split($f, kv, "="); if (kv[1] == "in_swing_db") swin[$2] = kv[2]; if (kv[1] == "out_swing_db") swout[$2] = kv[2] }
    }
    END {
      split(labels, label, "|")
      while ((getline line < ifile) > 0) { split(line, w, " "); instr[w[1]] = w[2] }
      printf "%-40s %10s %9s %12s %16s\n", "plug-in (settings in bench/peer_compressors.sh)", "CPU s", "x product", "instr/frame", "swing dB in>out"
      for (i = 0; i < n; i++) {
        c = 0
        for (r in rounds) { c++; t[c] = cpu[r, i]; q[c] = cpu[r, i] / cpu[r, ref] }
        ipf = (i in instr) ? sprintf("%.0f", instr[i] / frames) : "-"
        printf "%-40s %10.3f %9.2f %12s %9.1f > %4.1f\n", label[i + 1], median(t, c), median(q, c), ipf, swin[i], swout[i]
      }
    }' "$work/times.$block"
}

for block in "${blocks[@]}"; do peer_table "$block"; done

# --- many instances in one process -----------------------------------------------------
# The first 10 s of the material through N instances of each, 64-frame blocks (a host's
# small buffer, where per-block costs and each instance's memory traffic show), rounds
# rotating as above. Columns: instantiation CPU per instance (creating, settings,
# activation), the resident memory each further instance adds once it has run and of that
# the plug-in's part (the host's port buffers and worker queues counted apart), and the CPU
# seconds per second of audio for all N at once, with its per-round ratio to the product.
[ "$instances" -gt 0 ] || exit 0
mix_rounds=$(( rounds < 3 ? rounds : 3 ))
sox "$work/swing.wav" "$work/swing10.wav" trim 0 10
mixes=()
[ -n "$product_uri" ] && mixes+=("QRT Velmora Default (LV2)|$product_uri|--bundle $product_bundle --preset Default")
for p in "${peers[@]:0:3}"; do mixes+=("$p"); done
m=${#mixes[@]}
echo
echo "== $instances instances in one process, 64-frame blocks ($mix_rounds paired rounds; load average $(cut -d' ' -f1-3 /proc/loadavg))"
for ((r = 0; r < mix_rounds; r++)); do
  for ((k = 0; k < m; k++)); do
    i=$(((k + r) % m))
    IFS='|' read -r label uri settings <<<"${mixes[$i]}"
    # shellcheck disable=SC2086
    line=$("$lv2host" mix "$uri" "$work/swing10.wav" --instances "$instances" --block 64 $settings 2>"$work/mixerr.$i") ||
      { cat "$work/mixerr.$i" >&2; exit 1; }
    echo "$r $i $line" >>"$work/mix"
  done
  printf '.'
done
echo
awk -v m="$m" -v n="$instances" -v labels="$(printf '%s\n' "${mixes[@]}" | cut -d'|' -f1 | paste -sd'|')" '
  function median(list, count,    sorted, i, j, t) {
    for (i = 1; i <= count; i++) sorted[i] = list[i]
    for (i = 2; i <= count; i++) for (j = i; j > 1 && sorted[j-1] > sorted[j]; j--) { t = sorted[j]; sorted[j] = sorted[j-1]; sorted[j-1] = t }
    return count % 2 ? sorted[(count + 1) / 2] : (sorted[count / 2] + sorted[count / 2 + 1]) / 2
  }
  {
    for (f = 3; f <= NF; f++) { split($f, kv, "="); v[$1, $2, kv[1]] = kv[2] }
    rounds[$1] = 1
  }
  END {
    split(labels, label, "|")
    printf "%-32s %14s %12s %12s %14s %9s\n", "plug-in", "inst. ms each", "KiB each", "plug-in KiB", "load (CPU/s)", "x product"
    for (i = 0; i < m; i++) {
      c = 0
      for (r in rounds) {
        c++
        a[c] = v[r, i, "instantiate_cpu_s"] * 1000 / n
        b[c] = v[r, i, "kib_per_instance"]
        e[c] = v[r, i, "kib_per_instance"] - v[r, i, "host_kib_per_instance"]
        l[c] = v[r, i, "load"]
        q[c] = v[r, i, "load"] / v[r, 0, "load"]
      }
      printf "%-32s %14.2f %12.0f %12.0f %14.4f %9.2f\n", label[i + 1], median(a, c), median(b, c), median(e, c), median(l, c), median(q, c)
    }
  }' "$work/mix"
