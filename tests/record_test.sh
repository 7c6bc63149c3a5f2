#!/usr/bin/env bash
# telegram-record as its users run it, each case in a network namespace of
# its own (so port 9999 is free and nothing else is disturbed):
#  - its report is the receiver's, byte for byte, and its recording replays
#    through telegram-sender --replay into the same report again, and opens
#    in the packet analyser with the dissector (where tshark is);
#  - CSV and JSON Lines: a row or an object a telegram, with every field;
#  - Ctrl-C and SIGTERM mid-run: status 0, the report's closing lines, the
#    recording whole, the summary;
#  - a reader that stops reading: the recording gets every telegram, Ctrl-C
#    still ends the run at once, and what was not written is said; a reader
#    that goes away ends the run with one line, the recording whole;
#  - a full disk: one line, status 1, the recording whole to its last packet;
#  - --duration, files that rotate with a ring, live statistics;
#  - crafted numbering: the gaps counted as the numbers show them;
#  - several senders on one port: each counted apart, --source keeping
#    some; a multicast group received by two programs at once, and by
#    telegram-plot beside them;
#  - through a real broker: three senders published and subscribed, the
#    subscription's recording the publisher's byte for byte; messages of
#    other publishers and broken ones; the broker restarted mid-run; a
#    login refused;
#  - bad command lines and a port in use: one line, status 2; a closed
#    standard output: one line, status 1.
#
# usage: record_test.sh RECORD RECEIVER SENDER DISSECTOR [PLOT]
# Needs root (for the namespaces and a small disk) and python3. Where they
# are missing it is skipped (status 77), unless CI=true.
set -uo pipefail
record=$1 receiver=$2 sender=$3 dissector=$4 plot=${5:-}

if [ "$(id -u)" != 0 ] || ! command -v unshare >/dev/null || ! command -v python3 >/dev/null; then
  echo "record_test: needs root, unshare and python3"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
work=$(mktemp -d /tmp/telegram-record-test.XXXXXX)
[ -d "$work" ] || exit 1
trap 'umount "$work/small" 2>/dev/null; rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $1" >&2
  failed=1
}
ok() { echo "ok: $1"; }

# Runs the script on standard input in a network namespace of its own, with
# the programs and the work folder as $R (telegram-record), $C (the
# receiver), $S (the sender) and $W; `ready FILE` waits until
# telegram-record has said in FILE that it is receiving.
in_namespace() {
  local script
  script=$(cat)
  unshare -n bash -c 'ip link set lo up
ready() { for _ in $(seq 200); do grep -q receiving "$1" 2>/dev/null && return 0; sleep 0.02; done; return 1; }
'"$script" _ "$record" "$receiver" "$sender" "$work" "$plot"
}
# The positional names inside the namespace.
prelude='R=$1 C=$2 S=$3 W=$4 P=$5'

# --- The report, the recording, the replay ------------------------------------
in_namespace <<EOS
$prelude
"\$R" --count 1000 --record "\$W/run.pcapng" >"\$W/run.report" 2>"\$W/run.err" &
pid=\$!
ready "\$W/run.err"
"\$S" 2>/dev/null
wait \$pid
echo \$? >"\$W/run.status"
"\$S" --receiver "\$C" >"\$W/expected.report" 2>/dev/null
"\$S" --replay "\$W/run.pcapng" --receiver "\$C" >"\$W/replayed.report" 2>"\$W/replay.err"
EOS
[ "$(cat "$work/run.status")" = 0 ] || fail "a run of 1000 ended with status $(cat "$work/run.status"): $(cat "$work/run.err")"
if cmp -s "$work/run.report" "$work/expected.report"; then
  ok "the report of 1000 telegrams is the receiver's, byte for byte"
else
  fail "the report differs from the receiver's"
fi
if cmp -s "$work/replayed.report" "$work/expected.report"; then
  ok "the recording replays into the same report"
else
  fail "the recording replays into another report: $(cat "$work/replay.err")"
fi
grep -qx "telegram-record: 1,000 telegrams recorded in $work/run.pcapng" "$work/run.err" ||
  fail "no word of the recording: $(cat "$work/run.err")"
if grep -q $'\r' "$work/run.err" || [ "$(wc -l <"$work/run.err")" != 3 ]; then
  fail "standard error is a file, yet it has more than its three lines: $(cat -A "$work/run.err")"
else
  ok "standard error that is no terminal gets no status line"
fi
if grep -q "^telegram-record: 1,000 telegrams (56,500 bytes) in .*; dropped by the system: 0; sequence: 0 blocks and 0 scans missing, 0 more blocks inferred missing at scan ends, 0 repeated, 0 out of order$" "$work/run.err"; then
  ok "the summary: telegrams, bytes, rate, drops and sequence"
else
  fail "the summary: $(tail -1 "$work/run.err")"
fi
if command -v tshark >/dev/null; then
  dissected=$(tshark -r "$work/run.pcapng" -X lua_script:"$dissector" -Y 'telegram.type == 6' -T fields \
    -e telegram.scan_no -e telegram.block_no 2>/dev/null | head -4 | tr '\t\n' ' /')
  if [ "$dissected" = "1 0/1 1/1 2/2 0/" ]; then
    ok "the recording opens in tshark with the dissector"
  else
    fail "tshark shows '$dissected'"
  fi
  # Bound to every address, the packets still name the address sent to.
  ends=$(tshark -r "$work/run.pcapng" -c 1 -T fields -e ip.src -e ip.dst -e udp.dstport 2>/dev/null)
  if [ "$ends" = $'127.0.0.1\t127.0.0.1\t9999' ]; then
    ok "the recording's packets go from their source to the address they were sent to"
  else
    fail "the recording's first packet goes '$ends'"
  fi
fi

# --- CSV and JSON Lines --------------------------------------------------------
in_namespace <<EOS
$prelude
for format in csv jsonl; do
  "\$R" --count 6 --format \$format >"\$W/run.\$format" 2>"\$W/\$format.err" &
  pid=\$!
  ready "\$W/\$format.err"
  "\$S" --scans 2 --blocks 2 --size 30 2>/dev/null
  wait \$pid
done
EOS
cat >"$work/check_lines.py" <<'EOS'
import csv, json, re, sys
rows = list(csv.DictReader(open(sys.argv[1])))
objects = [json.loads(line) for line in open(sys.argv[2])]
assert len(rows) == 6 and len(objects) == 6, (len(rows), len(objects))
time = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{9}Z$")
for row, obj in zip(rows, objects):
    assert time.match(row["time"]) and time.match(obj["time"]), (row["time"], obj["time"])
    assert row["source"].startswith("127.0.0.1:") and obj["source"].startswith("127.0.0.1:")
    assert int(row["type"]) == obj["type"]
types = [int(r["type"]) for r in rows]
assert types == [1, 6, 6, 1, 6, 6], types
block = rows[2]
assert (block["scan"], block["block"], block["value_count"], block["size"], block["total_size"]) == \
    ("1", "1", "5", "30", "30"), block
values = [int(v) for v in block["values"].split(" ")]
assert values == objects[2]["values"] and len(values) == 5, (values, objects[2])
assert (objects[2]["scan"], objects[2]["block"]) == (1, 1)
beam = objects[3]["beam"]
assert rows[3]["beam_count"] == str(beam["count"]) and rows[3]["scan"] == "" and "values" not in objects[3], \
    (rows[3], objects[3])
EOS
if python3 "$work/check_lines.py" "$work/run.csv" "$work/run.jsonl"; then
  ok "CSV and JSON Lines: every telegram with its time, source, fields and values"
else
  fail "CSV or JSON Lines"
fi

# --- Ctrl-C mid-run -------------------------------------------------------------
in_namespace <<EOS
$prelude
"\$R" --record "\$W/stopped.pcapng" >"\$W/stopped.report" 2>"\$W/stopped.err" &
pid=\$!
ready "\$W/stopped.err"
"\$S" --scans 100 2>/dev/null
sleep 0.2
kill -INT \$pid
wait \$pid
echo \$? >"\$W/stopped.status"
"\$S" --replay "\$W/stopped.pcapng" 2>"\$W/stopped-replay.err" >/dev/null
EOS
if [ "$(cat "$work/stopped.status")" = 0 ]; then
  ok "Ctrl-C ends the run with status 0"
else
  fail "Ctrl-C: status $(cat "$work/stopped.status"): $(cat "$work/stopped.err")"
fi
[ "$(tail -c 45 "$work/stopped.report")" = $'Finished receiving. Closing socket.\nExiting.' ] ||
  fail "Ctrl-C: the report does not end in its closing lines"
if grep -q "^telegram-sender: sent 400 telegrams .*from $work/stopped.pcapng, skipped 0" "$work/stopped-replay.err"; then
  ok "Ctrl-C: the recording holds all 400 telegrams, whole"
else
  fail "Ctrl-C: the replay says $(cat "$work/stopped-replay.err")"
fi

in_namespace <<EOS
$prelude
"\$R" --record "\$W/term.pcapng" --format jsonl >"\$W/term.jsonl" 2>"\$W/term.err" &
pid=\$!
ready "\$W/term.err"
"\$S" --scans 50 2>/dev/null
sleep 0.2
kill -TERM \$pid
wait \$pid
echo \$? >"\$W/term.status"
"\$S" --replay "\$W/term.pcapng" 2>"\$W/term-replay.err" >/dev/null
EOS
if [ "$(cat "$work/term.status")" = 0 ] && [ "$(wc -l <"$work/term.jsonl")" = 200 ] &&
   grep -qx "telegram-record: 200 telegrams recorded in $work/term.pcapng" "$work/term.err" &&
   grep -q "^telegram-record: 200 telegrams (" "$work/term.err" &&
   grep -q "^telegram-sender: sent 200 telegrams " "$work/term-replay.err"; then
  ok "SIGTERM: status 0, every line written, the summary, the recording whole"
else
  fail "SIGTERM: status $(cat "$work/term.status"), $(wc -l <"$work/term.jsonl") lines: $(cat "$work/term.err")"
fi

# --- A reader that stops reading, and one that goes away ----------------------
# 100 telegrams of 20 KB into a pipe whose reader reads nothing: the
# recording has them all; Ctrl-C ends the run within a second or so.
in_namespace <<EOS
$prelude
mkfifo "\$W/stalled"
sleep 30 <"\$W/stalled" &
reader=\$!
"\$R" --record "\$W/stalled.pcapng" >"\$W/stalled" 2>"\$W/stalled.err" &
pid=\$!
ready "\$W/stalled.err"
"\$S" --scans 20 --blocks 4 --size 20000 2>/dev/null
sleep 0.3
kill -INT \$pid
start=\$(date +%s%N)
wait \$pid
echo \$? \$(( (\$(date +%s%N) - start) / 1000000 )) >"\$W/stalled.status"
kill \$reader
"\$S" --replay "\$W/stalled.pcapng" 2>"\$W/stalled-replay.err" >/dev/null
EOS
read -r status ms <"$work/stalled.status"
if [ "$status" = 0 ] && [ "$ms" -lt 3000 ] && ! grep -q "cannot write" "$work/stalled.err" &&
   grep -qx "telegram-record: 100 telegrams recorded in $work/stalled.pcapng" "$work/stalled.err" &&
   grep -qE "^telegram-record: [0-9]+ telegrams not written to standard output: its reader fell behind$" "$work/stalled.err" &&
   grep -q "^telegram-record: 100 telegrams (1,600,920 bytes) in " "$work/stalled.err" &&
   grep -q "^telegram-sender: sent 100 telegrams " "$work/stalled-replay.err"; then
  ok "a reader that stops: every telegram recorded, Ctrl-C ends the run in $ms ms, the skipped said"
else
  fail "a reader that stops: status $status after $ms ms: $(cat "$work/stalled.err")"
fi

in_namespace <<EOS
$prelude
"\$R" --record "\$W/closed.pcapng" 2>"\$W/closed.err" | head -c 100 >/dev/null &
ready "\$W/closed.err"
"\$S" --scans 5 2>/dev/null
# The reader has gone: the next telegrams' output fails.
sleep 0.3
"\$S" --scans 5 2>/dev/null
wait
"\$S" --replay "\$W/closed.pcapng" 2>"\$W/closed-replay.err" >/dev/null
echo \$? >"\$W/closed-replay.status"
EOS
if grep -qx "telegram-record: cannot write to standard output: Broken pipe" "$work/closed.err" &&
   grep -q "^telegram-record: \(from 2 sources: \)\?[0-9]* telegrams\? (.*; sequence: " "$work/closed.err" &&
   [ "$(cat "$work/closed-replay.status")" = 0 ]; then
  ok "a reader that goes away: one line, the summary, the recording whole"
else
  fail "a reader that goes away: $(cat "$work/closed.err"); the replay: $(cat "$work/closed-replay.err")"
fi

# --- A full disk ------------------------------------------------------------------
mkdir -p "$work/small"
if mount -t tmpfs -o size=200k tmpfs "$work/small"; then
  in_namespace <<EOS
$prelude
"\$R" --record "\$W/small/full.pcapng" >"\$W/full.report" 2>"\$W/full.err" &
pid=\$!
ready "\$W/full.err"
"\$S" --scans 100 --size 1000 --rate 5000 2>/dev/null
wait \$pid
echo \$? >"\$W/full.status"
cp "\$W/small/full.pcapng" "\$W/full.pcapng"
"\$S" --replay "\$W/full.pcapng" 2>"\$W/full-replay.err" >/dev/null
echo \$? >"\$W/full-replay.status"
EOS
  umount "$work/small"
  if [ "$(cat "$work/full.status")" = 1 ] &&
     grep -qx "telegram-record: cannot write to $work/small/full.pcapng: No space left on device" "$work/full.err" &&
     [ "$(tail -c 45 "$work/full.report")" = $'Finished receiving. Closing socket.\nExiting.' ]; then
    ok "a full disk: one line and status 1, the report ended with its closing lines"
  else
    fail "a full disk: status $(cat "$work/full.status"): $(cat "$work/full.err")"
  fi
  if [ "$(cat "$work/full-replay.status")" = 0 ] && grep -q "^telegram-sender: sent [1-9][0-9]* telegrams" "$work/full-replay.err"; then
    ok "a full disk: the recording replays to its last whole packet"
  else
    fail "a full disk: the replay says $(cat "$work/full-replay.err")"
  fi
  if command -v capinfos >/dev/null; then
    # The analyser's tools find no packet cut short.
    if capinfos -c "$work/full.pcapng" >/dev/null 2>&1 && tshark -r "$work/full.pcapng" >/dev/null 2>&1; then
      ok "a full disk: capinfos and tshark read the recording without complaint"
    else
      fail "a full disk: capinfos or tshark complain: $(capinfos -c "$work/full.pcapng" 2>&1)"
    fi
  fi
else
  fail "cannot mount a small disk"
fi
status=0
"$record" --port 0 --record /dev/full 2>"$work/devfull.err" || status=$?
if [ $status = 2 ] && [ "$(cat "$work/devfull.err")" = "telegram-record: cannot write to /dev/full: No space left on device" ]; then
  ok "a recording that cannot start: one line and status 2"
else
  fail "/dev/full: status $status: $(cat "$work/devfull.err")"
fi

# --- Long runs: a time limit, rotating files, live statistics ---------------------
in_namespace <<EOS
$prelude
"\$R" --duration 1 --port 0 >/dev/null 2>"\$W/duration.err"
echo \$? >"\$W/duration.status"
"\$R" --count 400 --record "\$W/ring.pcapng" --rotate-size 100k --ring 2 --stats "\$W/stats.jsonl" \
  --stats-interval 0.2 --format csv >"\$W/ring.csv" 2>"\$W/ring.err" &
pid=\$!
ready "\$W/ring.err"
"\$S" --scans 100 --size 1000 --rate 1000 2>/dev/null
wait \$pid
echo \$? >"\$W/ring.status"
for f in "\$W"/ring_*.pcapng; do "\$S" --replay "\$f" 2>&1 >/dev/null | tail -1; done >"\$W/ring-replay.err"
"\$R" --count 5 --stats /dev/full >/dev/null 2>"\$W/devfull-stats.err" &
pid=\$!
ready "\$W/devfull-stats.err"
"\$S" --scans 2 --rate 10 2>/dev/null
wait \$pid
echo \$? >"\$W/devfull-stats.status"
EOS
if [ "$(cat "$work/duration.status")" = 0 ] &&
   grep -q "^telegram-record: 0 telegrams (0 bytes) in 1\.[0-9][0-9][0-9] s, " "$work/duration.err"; then
  ok "--duration 1: the run ends after a second"
else
  fail "--duration 1: status $(cat "$work/duration.status"): $(cat "$work/duration.err")"
fi
kept=$(ls "$work"/ring_*.pcapng 2>/dev/null | wc -l)
replayed=$(grep -c "^telegram-sender: sent [1-9][0-9]* telegrams .*skipped 0" "$work/ring-replay.err")
if [ "$(cat "$work/ring.status")" = 0 ] && [ "$kept" = 2 ] && [ "$replayed" = 2 ] &&
   grep -qE "^telegram-record: 400 telegrams recorded in [0-9]+ files, $work/ring_[0-9]{8}T[0-9]{6}Z_00001.pcapng to $work/ring_[0-9]{8}T[0-9]{6}Z_[0-9]{5}.pcapng \(the ring kept the newest 2: [0-9]+ files removed\)$" "$work/ring.err"; then
  ok "rotating files: the ring keeps the newest 2, each replays alone, the summary names them"
else
  fail "rotating files: $kept kept, $replayed replayed: $(cat "$work/ring.err") $(cat "$work/ring-replay.err")"
fi
cat >"$work/check_stats.py" <<'EOS'
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
assert len(lines) >= 2, lines
last = lines[-1]
assert last["final"] is True and last["telegrams"] == 400 and last["recorded"] == 400, last
assert all(not line["final"] for line in lines[:-1])
assert [line["telegrams"] for line in lines] == sorted(line["telegrams"] for line in lines)
for key in ("time", "time_ns", "seconds", "bytes", "telegrams_per_s", "mbit_per_s", "dropped_by_system",
            "dropped_system_wide", "not_written_to_stdout", "recording"):
    assert key in last, key
assert set(last["sequence"]) == {"block_telegrams", "missing_blocks", "missing_scans", "missing_tail_blocks",
                                 "repeated", "reordered", "restarts", "outliers"}, last["sequence"]
assert last["recording"].startswith(sys.argv[2]), last["recording"]
EOS
if python3 "$work/check_stats.py" "$work/stats.jsonl" "$work/ring_"; then
  ok "--stats: a JSON object each interval, the last one final"
else
  fail "--stats: $(tail -2 "$work/stats.jsonl")"
fi
if [ "$(cat "$work/devfull-stats.status")" = 0 ] &&
   [ "$(grep -c "cannot write the statistics to /dev/full: No space left on device" "$work/devfull-stats.err")" = 1 ] &&
   grep -q "^telegram-record: 5 telegrams (" "$work/devfull-stats.err"; then
  ok "--stats that cannot be written: said once, and the run goes on"
else
  fail "--stats /dev/full: $(cat "$work/devfull-stats.err")"
fi

# --- Crafted numbering ------------------------------------------------------------
cat >"$work/gaps.py" <<'EOS'
import socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
runs = {
    # Scan 1 whole; scan 2 without its blocks 1 and 2; scan 3 lost whole;
    # scan 4 whole, its block 3 twice.
    "gaps": [(1, 0), (1, 1), (1, 2), (1, 3), (2, 0), (2, 3), (4, 0), (4, 1), (4, 2), (4, 3), (4, 3)],
    # Scans 1-100 of two blocks, a stale copy of scan 5's block 0, scans
    # 101-103: nothing lost, one outlier.
    "stale": [(s, b) for s in range(1, 101) for b in (0, 1)] + [(5, 0)] + [(s, b) for s in range(101, 104) for b in (0, 1)],
}
for scan, block in runs[sys.argv[1]]:
    s.sendto(struct.pack("<IIIHHI", 20, 0, 0, 6, block, scan), ("127.0.0.1", 9999))
EOS
in_namespace <<EOS
$prelude
for run in gaps:11 stale:207; do
  "\$R" --count \${run#*:} --format csv >/dev/null 2>"\$W/\${run%:*}.err" &
  pid=\$!
  ready "\$W/\${run%:*}.err"
  python3 "\$W/gaps.py" \${run%:*}
  wait \$pid
done
EOS
if grep -q "; sequence: 2 blocks and 1 scan missing, 0 more blocks inferred missing at scan ends, 1 repeated, 0 out of order$" "$work/gaps.err"; then
  ok "crafted numbering: 2 blocks and 1 scan missing, 1 repeated, in those words"
else
  fail "crafted numbering: $(tail -1 "$work/gaps.err")"
fi
if grep -q "; sequence: 0 blocks and 0 scans missing, 0 more blocks inferred missing at scan ends, 0 repeated, 0 out of order, 1 outlier (a number no later telegram confirmed)$" "$work/stale.err"; then
  ok "a stale copy: no scan missing, one outlier"
else
  fail "a stale copy: $(tail -1 "$work/stale.err")"
fi

# --- Several sources, and a multicast group ---------------------------------------
# Three senders on one port: 127.0.0.1 (scans 1-50, whole), 127.0.0.2
# (scans 1001-1051 without 1020, interleaved with the first), 127.0.0.3
# (five telegrams, first).
cat >"$work/sources.py" <<'EOS'
import socket, struct
def sender(address, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((address, port))
    return s
a, b, c = sender("127.0.0.1", 40001), sender("127.0.0.2", 40002), sender("127.0.0.3", 40003)
def send(s, scan, block):
    s.sendto(struct.pack("<IIIHHI", 20, 0, 0, 6, block, scan), ("127.0.0.1", 9999))
for scan in range(7, 12):
    send(c, scan, 0)
for i in range(51):
    for block in (0, 1):
        if i < 50:
            send(a, 1 + i, block)
        if 1001 + i != 1020:
            send(b, 1001 + i, block)
EOS
in_namespace <<EOS
$prelude
"\$R" --count 205 --format csv --stats "\$W/sources.json" --record "\$W/three.pcapng" >"\$W/sources.csv" 2>"\$W/sources.err" &
pid=\$!
ready "\$W/sources.err"
python3 "\$W/sources.py"
wait \$pid
"\$R" --count 200 --source 127.0.0.1 --source 127.0.0.2:40002 --record "\$W/kept.pcapng" >/dev/null 2>"\$W/kept.err" &
pid=\$!
ready "\$W/kept.err"
python3 "\$W/sources.py"
wait \$pid
"\$S" --replay "\$W/kept.pcapng" 2>&1 | grep -o '^telegram-sender: sent [0-9]* telegrams' | grep -o '[0-9]*' >"\$W/kept.count"
# The three replayed, each from its own address and port, twice over and
# four times as fast; then one of them alone.
"\$R" --count 410 --format csv >"\$W/replayed3.csv" 2>"\$W/replayed3.err" &
pid=\$!
ready "\$W/replayed3.err"
"\$S" --replay "\$W/three.pcapng" --loop 2 --speed 4 2>"\$W/replay3.err"
wait \$pid
"\$R" --count 100 >/dev/null 2>"\$W/replayed1.err" &
pid=\$!
ready "\$W/replayed1.err"
"\$S" --replay "\$W/three.pcapng" --source 127.0.0.2 2>"\$W/replay1.err"
wait \$pid
EOS
words=", 0 more blocks inferred missing at scan ends, 0 repeated, 0 out of order"
if grep -q "^telegram-record: from 127.0.0.1:40001: 100 telegrams (2,000 bytes) in .*; sequence: 0 blocks and 0 scans missing$words$" "$work/sources.err" &&
   grep -q "^telegram-record: from 127.0.0.2:40002: 100 telegrams (2,000 bytes) in .*; sequence: 0 blocks and 1 scan missing$words$" "$work/sources.err" &&
   grep -q "^telegram-record: from 127.0.0.3:40003: 5 telegrams (100 bytes) in .*; sequence: 0 blocks and 0 scans missing$words$" "$work/sources.err" &&
   grep -q "^telegram-record: from 3 sources: 205 telegrams (4,100 bytes) in .*; sequence: 0 blocks and 1 scan missing$words$" "$work/sources.err"; then
  ok "three senders on one port: each one's numbering counted apart, then the totals"
else
  fail "three senders on one port: $(cat "$work/sources.err")"
fi
if tail -1 "$work/sources.json" | grep -q '"sources":\[{"source":"127.0.0.3:40003","sources":1,"telegrams":5,' &&
   tail -1 "$work/sources.json" | grep -q '{"source":"127.0.0.2:40002","sources":1,"telegrams":100,"bytes":2000,"missing_blocks":0,"missing_scans":1,'; then
  ok "the live statistics give each source's counts"
else
  fail "the live statistics of three senders: $(tail -1 "$work/sources.json")"
fi
if grep -qx "telegram-record: 5 telegrams from other sources than 127.0.0.1, 127.0.0.2:40002 ignored: not recorded, not written, not counted" "$work/kept.err" &&
   grep -qx "telegram-record: 200 telegrams recorded in $work/kept.pcapng" "$work/kept.err" &&
   grep -q "^telegram-record: from 2 sources: 200 telegrams " "$work/kept.err" &&
   [ "$(cat "$work/kept.count")" = 200 ]; then
  ok "--source keeps those senders alone: the others said, not recorded"
else
  fail "--source: $(cat "$work/kept.err") (replayed $(cat "$work/kept.count"))"
fi
if grep -q "^telegram-record: from 127.0.0.1:40001: 200 telegrams (4,000 bytes) in .*; sequence: 0 blocks and 0 scans missing, 0 more blocks inferred missing at scan ends, 100 repeated, 0 out of order$" "$work/replayed3.err" &&
   grep -q "^telegram-record: from 127.0.0.2:40002: 200 telegrams (4,000 bytes) in .*; sequence: 0 blocks and 1 scan missing, 0 more blocks inferred missing at scan ends, 100 repeated, 0 out of order$" "$work/replayed3.err" &&
   grep -q "^telegram-record: from 127.0.0.3:40003: 10 telegrams " "$work/replayed3.err" &&
   grep -q "^telegram-sender: sent 410 telegrams (8200 bytes) to 127.0.0.1:9999 in [0-9.]* s; [0-9]* telegrams/s, [0-9.]* Mbit/s; .*; 2 passes over it$" "$work/replay3.err"; then
  ok "a capture of three senders replays from each one's address and port, looped and sped up"
else
  fail "the replay of three senders: $(cat "$work/replayed3.err" "$work/replay3.err")"
fi
if grep -q "^telegram-record: 100 telegrams (2,000 bytes) in .*; sequence: 0 blocks and 1 scan missing," "$work/replayed1.err" &&
   grep -q ", 105 from other senders than 127.0.0.2$" "$work/replay1.err"; then
  ok "--source replays one sender alone"
else
  fail "the replay of one sender: $(cat "$work/replayed1.err" "$work/replay1.err")"
fi
in_namespace <<EOS
$prelude
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo
"\$R" --address 239.1.2.3 --interface lo --count 1000 >"\$W/group1.report" 2>"\$W/group1.err" &
one=\$!
"\$R" --address 239.1.2.3 --count 1000 --format csv >"\$W/group2.csv" 2>"\$W/group2.err" &
two=\$!
if [ -n "\$P" ]; then
  "\$P" -o "\$W/groupplot" --address 239.1.2.3 --interface lo 2>"\$W/groupplot.err" &
  three=\$!
  ready "\$W/groupplot.err"
fi
ready "\$W/group1.err"
ready "\$W/group2.err"
grep -c 030201EF /proc/net/igmp >"\$W/joined"
"\$R" --count 1 >/dev/null 2>"\$W/unicast.err"
"\$S" --host 239.1.2.3 2>/dev/null
wait \$one \$two
if [ -n "\$P" ]; then
  # Ctrl-C once the group's telegrams are in: those waiting are still taken.
  kill -INT \$three
  wait \$three
  echo \$? >"\$W/groupplot.status"
fi
grep -c 030201EF /proc/net/igmp >"\$W/left"
"\$S" --receiver "\$C" >"\$W/group.expected" 2>/dev/null
EOS
if cmp -s "$work/group1.report" "$work/group.expected" && [ "$(wc -l <"$work/group2.csv")" = 1001 ] &&
   grep -q "^telegram-record: receiving on UDP port 9999 on the multicast group 239.1.2.3 (joined on the interface lo), 1,000 telegrams$" "$work/group1.err" &&
   grep -q "^telegram-record: receiving on UDP port 9999 on the multicast group 239.1.2.3 (joined on the system's default interface), 1,000 telegrams$" "$work/group2.err"; then
  ok "two programs receive one multicast group at once, each every telegram"
else
  fail "a multicast group: $(cat "$work/group1.err" "$work/group2.err")"
fi
if [ -n "$plot" ]; then
  if [ "$(cat "$work/groupplot.status")" = 0 ] &&
     grep -qx "telegram-plot: 750 blocks with values of 1000 telegrams in $work/groupplot/index.html" "$work/groupplot.err" &&
     [ "$(grep -c '"source":"[0-9.]*:[0-9]*"});$' "$work/groupplot/blocks.js")" = 750 ]; then
    ok "telegram-plot receives the same group beside them: every block, each with its sender"
  else
    fail "telegram-plot on a multicast group: status $(cat "$work/groupplot.status"): $(cat "$work/groupplot.err" "$work/groupplot/state.js")"
  fi
fi
if [ "$(cat "$work/joined")" = 1 ] && [ "$(cat "$work/left")" = 0 ]; then
  ok "the group is joined while they run and left when they end"
else
  fail "the group's membership: $(cat "$work/joined") while running, $(cat "$work/left") after"
fi
if [ "$(cat "$work/unicast.err")" = "telegram-record: cannot open UDP port 9999 on every IPv4 address: Address already in use" ]; then
  ok "the group's shared port is not open to a unicast receiver"
else
  fail "a unicast receiver beside the group's: $(cat "$work/unicast.err")"
fi

# --- Through a broker -------------------------------------------------------------
# A real mosquitto on loopback, started and stopped by the test.
if command -v mosquitto >/dev/null && "$record" --help | grep -q -- --publish && ! "$record" --help | grep -q "no MQTT client"; then
  printf 'listener 18830 127.0.0.1\nallow_anonymous true\nuser root\n' >"$work/open.conf"
  : >"$work/passwords"
  chmod 600 "$work/passwords"
  mosquitto_passwd -b "$work/passwords" ana secret
  printf 'listener 18831 127.0.0.1\nallow_anonymous false\npassword_file %s\nuser root\n' "$work/passwords" >"$work/login.conf"
  in_namespace <<EOS
$prelude
broker() { mosquitto -c "\$W/\$1.conf" >>"\$W/broker.log" 2>&1 & for _ in \$(seq 100); do grep -q ':498[EF] 00000000:0000 0A' /proc/net/tcp && break; sleep 0.05; done; }
broker open
b=\$!
# Three senders into one publisher; a subscriber records what the broker gives.
"\$R" --subscribe mqtt://127.0.0.1:18830/line --count 205 --record "\$W/sub.pcapng" >"\$W/sub.report" 2>"\$W/sub.err" &
sub=\$!
"\$R" --publish mqtt://127.0.0.1:18830/line --count 205 --duration 60 --record "\$W/pub.pcapng" >"\$W/pub.report" 2>"\$W/pub.err" &
pub=\$!
ready "\$W/pub.err"
sleep 1
python3 "\$W/sources.py"
wait \$pub
timeout 20 bash -c "while kill -0 \$sub 2>/dev/null; do sleep 0.1; done"
kill -INT \$sub 2>/dev/null
wait \$sub
"\$S" --replay "\$W/pub.pcapng" --receiver "\$C" >"\$W/pub.replayed" 2>/dev/null
"\$S" --replay "\$W/sub.pcapng" --receiver "\$C" >"\$W/sub.replayed" 2>/dev/null
# Messages no publisher of ours sends: passed over and counted, the run goes on.
"\$R" --subscribe mqtt://127.0.0.1:18830/odd --count 2 --record "\$W/odd.pcapng" >/dev/null 2>"\$W/odd.err" &
sub=\$!
ready "\$W/odd.err"
sleep 0.5
p() { timeout 10 mosquitto_pub -V mqttv5 -p 18830 -h 127.0.0.1 -q 1 -t odd/x "\$@"; }
p -D publish user-property time_ns -5 -D publish user-property source 10.0.0.1:5 -m early
p -D publish user-property time_ns 99999999999999999999 -m late
p -D publish user-property time_ns 12x -m garbled
p -D publish user-property source 10.0.0.300:5 -m nowhere
head -c 70000 /dev/zero >"\$W/large"
p -f "\$W/large"
p -D publish user-property time_ns 1796905239316329796 -D publish user-property source 10.0.0.1:5 -m good
p -m plain
timeout 20 bash -c "while kill -0 \$sub 2>/dev/null; do sleep 0.1; done"
kill -INT \$sub 2>/dev/null
wait \$sub
echo \$? >"\$W/odd.status"
# The broker stopped for a second and started again mid-run.
"\$R" --publish mqtt://127.0.0.1:18830/line --count 2000 --duration 60 --record "\$W/restart.pcapng" >/dev/null 2>"\$W/restart.err" &
pub=\$!
ready "\$W/restart.err"
sleep 0.5
"\$S" --rate 500 --scans 500 2>/dev/null &
sleep 1
kill \$b
wait \$b
sleep 1
broker open
b=\$!
wait \$pub
echo \$? >"\$W/restart.status"
# A login refused, and one let in.
broker login
"\$R" --publish mqtt://ana:wrong@127.0.0.1:18831/line --count 5 >/dev/null 2>"\$W/refused.err"
echo \$? >"\$W/refused.status"
pkill -f "mosquitto -c \$W/" 2>/dev/null
wait
EOS
  if grep -q "^telegram-record: from 127.0.0.2:40002: 100 telegrams (2,000 bytes) in .*; sequence: 0 blocks and 1 scan missing" "$work/sub.err" &&
     grep -q "^telegram-record: from 127.0.0.1:40001: 100 telegrams " "$work/sub.err" &&
     grep -q "^telegram-record: from 3 sources: 205 telegrams " "$work/sub.err" &&
     grep -qx "telegram-record: 205 telegrams published to mqtt://127.0.0.1:18830/line, each confirmed by the broker" "$work/pub.err"; then
    ok "three senders through one broker: the subscriber counts each apart, as the publisher saw them"
  else
    fail "three senders through a broker: $(cat "$work/pub.err" "$work/sub.err")"
  fi
  if cmp -s "$work/pub.report" "$work/sub.report" && cmp -s "$work/pub.pcapng" "$work/sub.pcapng" &&
     cmp -s "$work/pub.replayed" "$work/sub.replayed" && [ -s "$work/sub.replayed" ]; then
    ok "the subscription's report and recording are the publisher's, byte for byte, and replay the same"
  else
    fail "the subscription's report or recording differs from the publisher's"
  fi
  if [ "$(cat "$work/odd.status")" = 0 ] &&
     grep -qx "telegram-record: 2 telegrams recorded in $work/odd.pcapng" "$work/odd.err" &&
     grep -qx "telegram-record: 5 messages from the broker passed over: larger than a telegram, or a time, source or destination that cannot be read" "$work/odd.err"; then
    ok "messages with a broken time or source, or too large, are counted and passed over; the recording goes on"
  else
    fail "odd messages from the broker: status $(cat "$work/odd.status"): $(cat "$work/odd.err")"
  fi
  published=$(sed -n 's/^telegram-record: \([0-9,]*\) telegrams\? published .*/\1/p' "$work/restart.err" | tr -d ,)
  missed=$(sed -n 's/.*; \([0-9,]*\) telegrams\? not published (the broker was away.*/\1/p' "$work/restart.err" | tr -d ,)
  if [ "$(cat "$work/restart.status")" = 0 ] &&
     grep -qx "telegram-record: 2,000 telegrams recorded in $work/restart.pcapng" "$work/restart.err" &&
     [ -n "$published" ] && [ -n "$missed" ] && [ "$published" -gt 750 ] && [ $((published + missed)) -le 2000 ]; then
    ok "a broker restarted mid-run: everything recorded, publishing resumed ($published published, $missed not, said)"
  else
    fail "a broker restarted mid-run: $(cat "$work/restart.err")"
  fi
  if [ "$(cat "$work/refused.status")" = 2 ] &&
     [ "$(cat "$work/refused.err" | grep -v receiving)" = "telegram-record: the broker at mqtt://ana@127.0.0.1:18831/line refused the connection: Not authorized" ]; then
    ok "a login refused: one line, status 2"
  else
    fail "a login refused: status $(cat "$work/refused.status"): $(cat "$work/refused.err")"
  fi
else
  echo "skipped: the broker's cases (no mosquitto, or no MQTT client in this build)"
  [ "${CI:-}" = true ] && fail "CI has no mosquitto, or telegram-record no MQTT client"
fi

# --- Bad command lines, and a port in use ---------------------------------------------
status=0
"$record" --format xml 2>"$work/bad.err" || status=$?
if [ $status = 2 ] && [ "$(cat "$work/bad.err")" = "telegram-record: bad value 'xml' for --format: report, csv or jsonl" ]; then
  ok "a bad --format: one line, status 2"
else
  fail "--format xml: status $status: $(cat "$work/bad.err")"
fi
for bad in "--duration 0|bad value '0' for --duration: a time such as 90, 1.5, 500ms, 30s, 10m, 2h or 1d (at most 100 days)" \
           "--backlog 10X|bad value '10X' for --backlog: a size such as 4096, 512k, 64M or 2G" \
           "--rotate-time 1h|--rotate-time is for --record" \
           "--record r.pcapng --ring 3|--ring is for --rotate-size or --rotate-time"; do
  status=0
  # shellcheck disable=SC2086
  "$record" ${bad%%|*} 2>"$work/bad.err" || status=$?
  if [ $status != 2 ] || [ "$(cat "$work/bad.err")" != "telegram-record: ${bad#*|}" ]; then
    fail "${bad%%|*}: status $status: $(cat "$work/bad.err")"
  fi
done
ok "bad values of the long-run options: one line each, status 2"
status=0
"$record" --port 0 >&- 2>"$work/closed-stdout.err" || status=$?
if [ $status = 1 ] && [ "$(cat "$work/closed-stdout.err")" = "telegram-record: standard output is closed, so the telegrams have nowhere to go" ]; then
  ok "a closed standard output: one line, status 1"
else
  fail "a closed standard output: status $status: $(cat "$work/closed-stdout.err")"
fi
in_namespace <<EOS
$prelude
python3 -c 'import socket, time; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("", 9999)); time.sleep(10)' &
# Once the port is held (a busy host may take a while to start Python).
for _ in \$(seq 200); do grep -q ':270F ' /proc/net/udp && break; sleep 0.05; done
"\$R" --count 1 2>"\$W/inuse.err"
echo \$? >"\$W/inuse.status"
kill %1
EOS
if [ "$(cat "$work/inuse.status")" = 2 ] &&
   [ "$(cat "$work/inuse.err")" = "telegram-record: cannot open UDP port 9999 on every IPv4 address: Address already in use" ]; then
  ok "a port in use: one line, status 2"
else
  fail "a port in use: $(cat "$work/inuse.err")"
fi

exit $failed
