#!/usr/bin/env bash
# The value texts a CLAP host shows for the plug-in's parameters (the panel's texts, with
# the unit, since CLAP has no field for it) and the values it gets back for shown and typed
# texts, through our CLAP host; garbage and out-of-range texts are refused. Every position
# the panel shows round-trips to the same text. Usage: clap_texts_test.sh CLAPHOST MODULE
set -u
claphost=$1 module=$2
fail() { echo "FAIL: $*"; exit 1; }
export LC_ALL=C

# query -> what the host gets (NAME=VALUE: the text of a value; NAME:TEXT: the value of a text)
expected='Process=0 -> "Off"
Process=1 -> "Clear"
Process=2 -> "Valve"
Ratio=0 -> "1.2:1"
Ratio=4 -> "4:1"
AttackRatio=1 -> "x0.4"
ValveLevel=4 -> "+1"
Time=3.5 -> "3.50"
Time=3.75 -> "4.00"
Compression=6 -> "6.00"
Compression=5.25 -> "5.25"
Output=12 -> "12.00 dB"
Output=4.5 -> "4.50 dB"
Gain Reduction=6.0206 -> "6.02 dB"
Process:Valve -> 2
Process:off -> 0
Process:2 -> refused
Ratio:4:1 -> 4
Ratio:4 -> 4
Ratio:5 -> refused
AttackRatio:0.4 -> 1
ValveLevel:+1 -> 4
ValveLevel:1 -> 4
ValveLevel:+4 -> refused
Time:3.50 -> 3.5
Time:3,5 -> 3.5
Time:3.7 -> 3.70000005
Time:10.5 -> refused
Time:-1 -> refused
Time:abc -> refused
Time: -> refused
Time:nan -> refused
Output:12.00 dB -> 12
Output:12db -> 12
Output:31 dB -> refused'
mapfile -t queries < <(sed 's/ -> .*//' <<<"$expected")
got=$("$claphost" texts "$module" "${queries[@]}") || fail "claphost texts"
diff <(echo "$expected") <(echo "$got") || fail "texts differ (< expected, > got)"

# Every panel position: value -> text -> value -> the same text.
positions=()
for control in Process:2:1 Ratio:6:1 AttackRatio:6:1 ValveLevel:6:1 Time:10:0.5 Compression:10:0.25 Output:30:0.5; do
  IFS=: read -r name maximum step <<<"$control"
  for v in $(seq 0 "$step" "$maximum"); do positions+=("$name=$v"); done
done
mapfile -t shown < <("$claphost" texts "$module" "${positions[@]}") || fail "claphost texts"
back=()
for line in "${shown[@]}"; do
  text=${line#*-> \"}
  back+=("${line%%=*}:${text%\"}")
done
mapfile -t values < <("$claphost" texts "$module" "${back[@]}") || fail "claphost texts"
again=()
for i in "${!values[@]}"; do
  value=${values[$i]##* -> }
  [ "$value" = refused ] && fail "${positions[$i]} shows a text it refuses: ${values[$i]}"
  again+=("${positions[$i]%%=*}=$value")
done
# One awk for all: position value, value read back.
for i in "${!values[@]}"; do echo "${positions[$i]#*=} ${values[$i]##* -> } ${positions[$i]}"; done |
  awk '{ d = $1 - $2 } d > 1e-5 || d < -1e-5 { print "FAIL: " $3 " reads back as " $2; bad = 1 } END { exit bad }' ||
  exit 1
mapfile -t shownAgain < <("$claphost" texts "$module" "${again[@]}") || fail "claphost texts"
for i in "${!shown[@]}"; do
  [ "${shown[$i]#*->}" = "${shownAgain[$i]#*->}" ] || fail "${shown[$i]} but ${shownAgain[$i]} after the round trip"
done
echo "ok: ${#queries[@]} cases, ${#positions[@]} positions round-trip"
