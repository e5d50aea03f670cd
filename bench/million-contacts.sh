#!/usr/bin/env bash
# A million contacts, one name and one number each, from a vCard file to the
# contact picker's first frame: the peak resident size of the headless
# kelvora that opens the picker and takes a shot of it, and the time from the
# program's start to that shot being written (and to its exit). Reported,
# never asserted.
#
# usage: bench/million-contacts.sh [BUILD_DIR]   (default: build-release)
#   KV_CONTACTS: how many cards (default 1000000)
#   KV_RUNS: how many runs (default 5)
#   KV_WRAP: a command put before kelvora, e.g. "heaptrack -o /tmp/kv" (its
#            own figures then say more than these)
#   KV_KEEP: a folder to leave the book, the data folder, the script and the
#            last shot in (for profiling by hand); else all is removed
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-release}
[[ "$build" = /* ]] || build="$root/$build"
bin="$build/kelvora"
[[ -x "$bin" ]] || { echo "no $bin: build it first" >&2; exit 2; }
for tool in /usr/bin/time sqlite3 awk; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done
contacts=${KV_CONTACTS:-1000000}
runs=${KV_RUNS:-5}

if [[ -n "${KV_KEEP:-}" ]]; then
  tmp=$KV_KEEP
  rm -rf "$tmp/data" "$tmp/shots"
  mkdir -p "$tmp"
else
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
fi

# Cards as a phone exports them (N, FN, one mobile number), with names of
# ordinary length: a given name, a family name and a number to keep them
# apart. Five of them are stored as emergency contacts, so rows come ticked.
book="$tmp/book.vcf"
awk -v n="$contacts" 'BEGIN {
  split("Ann Bob Carl Dora Ed Fatima Gustav Hana Ivan Jun Kwame Lena Mateo Nadia Oskar Priya Quinn Rosa Sven Tariq", given, " ");
  split("Andersen Brennan Castillo Dubois Eriksen Fischer Gallagher Haddad Ivanova Jankowski Kowalczyk Lindqvist Moreau Nakamura Okafor Petrov Rossi Schneider Tanaka Vasquez", family, " ");
  for (i = 0; i < n; i++) {
    g = given[i % 20 + 1]; f = family[int(i / 20) % 20 + 1];
    printf "BEGIN:VCARD\r\nVERSION:3.0\r\nN:%s;%s %d;;;\r\nFN:%s %d %s\r\nTEL;TYPE=CELL:+1555%07d\r\nEND:VCARD\r\n", f, g, i, g, i, f, i;
  }
}' >"$book"
printf 'book: %d cards, %d MB\n' "$contacts" $(( $(stat -c %s "$book") / 1000000 ))

# A first run makes the settings store; then the stored contacts go in.
data="$tmp/data"
printf 'wait 100\n' >"$tmp/first.kvs"
"$bin" --headless --script "$tmp/first.kvs" --data "$data" >/dev/null
db=$(find "$data" -name kelvora.db | head -1)
[[ -n "$db" ]] || { echo "no settings store was made" >&2; exit 1; }
sqlite3 "$db" "$(awk -v n="$contacts" 'BEGIN {
  split("Ann Bob Carl Dora Ed Fatima Gustav Hana Ivan Jun Kwame Lena Mateo Nadia Oskar Priya Quinn Rosa Sven Tariq", given, " ");
  split("Andersen Brennan Castillo Dubois Eriksen Fischer Gallagher Haddad Ivanova Jankowski Kowalczyk Lindqvist Moreau Nakamura Okafor Petrov Rossi Schneider Tanaka Vasquez", family, " ");
  for (k = 1; k <= 5; k++) {
    i = int(n * k / 6);
    printf "INSERT INTO EMERGENCY_CONTACT (NAME, PHONE) VALUES (\047%s %d %s\047, \047+1555%07d\047);", given[i % 20 + 1], i, family[int(i / 20) % 20 + 1], i;
  }
}')"

# Home, the picker (it reads the book 10 ms after it shows), its first frame
# with the contacts in it; then out.
cat >"$tmp/picker.kvs" <<'EOF'
wait 100
request 104
wait 100
shot picker.png
EOF

wrap=()
[[ -n "${KV_WRAP:-}" ]] && read -r -a wrap <<<"$KV_WRAP"
rss=() shot=() total=()
for ((r = 1; r <= runs; r++)); do
  rm -rf "$tmp/shots"
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$tmp/time" "${wrap[@]}" "$bin" --headless --script "$tmp/picker.kvs" --data "$data" \
    --contacts "$book" --shots "$tmp/shots" --log "$tmp/log.jsonl" >/dev/null
  end=$(date +%s%N)
  [[ -f "$tmp/shots/picker.png" ]] || { echo "run $r: no shot of the picker" >&2; exit 1; }
  grep -q '"name":"EmerContactListForm"' "$tmp/log.jsonl" || { echo "run $r: the picker was not shown" >&2; exit 1; }
  shot_ns=$(stat -c %.9Y "$tmp/shots/picker.png" | tr -d .)
  rss+=("$(( $(tail -1 "$tmp/time") / 1024 ))")
  shot+=("$(( (shot_ns - start) / 1000000 ))")
  total+=("$(( (end - start) / 1000000 ))")
  printf 'run %d: peak RSS %d MB, first frame %d ms, exit %d ms\n' "$r" "${rss[-1]}" "${shot[-1]}" "${total[-1]}"
done

# min/median/max of each figure
stats() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "min %d  median %d  max %d", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
echo "peak RSS (MB):        $(stats "${rss[@]}")"
echo "to first frame (ms):  $(stats "${shot[@]}")"
echo "to exit (ms):         $(stats "${total[@]}")"
