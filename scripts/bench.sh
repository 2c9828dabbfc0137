#!/usr/bin/env bash
# Builds the Release benchmarks, runs each program a fixed number of times
# pinned to the given cores, and prints one table: figure, median over the
# runs, min-max, aim, whether the median meets it, and the load average
# while the figure was measured.
#
#   scripts/bench.sh [-c cores] [-n runs] [-b build-dir] [--no-build] [program ...]
#
#   -c cores     CPU list for taskset (default 2,3); the display server runs there too
#   -n runs      runs of each program (default 3); each run gives one value per
#                figure, itself a median over the program's own repetitions
#   -b dir       the Release build tree (default build-rel)
#   --no-build   use the programs as built
#   --from-logs  make the table again from the logs of the last run, run nothing
#   --list       list the figures and their aims, run nothing
#   program ...  only these programs (e.g. bench_startup bench_compliance)
#
# Every program's output is kept in <build-dir>/bench-logs/. A figure whose
# program failed shows "failed" and makes the script end with status 1; a
# figure that misses its aim is shown as such but is not a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

cores=2,3
runs=3
build=build-rel
do_build=1
from_logs=0
list_only=0
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    -c) cores=$2; shift 2 ;;
    -n) runs=$2; shift 2 ;;
    -b) build=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    --from-logs) from_logs=1; do_build=0; shift ;;
    --list) list_only=1; shift ;;
    -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) only+=("$1"); shift ;;
  esac
done

# program | how it runs (plain, display, keyring) | arguments
programs=(
  "bench_startup|keyring|9"
  "bench_employees|display|5"
  "bench_compliance|plain|9"
  "bench_factory_document|plain|"
  "bench_profile_layout|display|"
  "bench_media_item|display|9"
  "bench_media_first_frame|display|21"
  "bench_feed_swipe|display|100"
  "bench_offline|plain|@build"
  "bench_feed_decode|plain|"
  "bench_leaderboard_decode|plain|"
  "bench_ranking_draw|display|9"
  "bench_learning_hub|plain|"
  "bench_console_load|plain|9"
  "bench_video_library|display|"
  "bench_commerce_tabs|display|5"
  "bench_operators|display|9"
  "bench_track_editor|display|7"
  "bench_uploads|plain|"
  "bench_batch_upload|plain|"
)

# The figures. Each is read from one program's output: the first line that
# matches `row` after the first line that matches `section` (empty: from the
# top). `field` is "ratio" (the "(xN.NN)" a row ends with), "median" (the
# number after "median"), or "col:N" (the N-th field of the row; negative
# counts from its end). `aim` is "<=N", ">=N" or "-" (shown, no aim).
#
# program | section | row | field | aim | unit | figure
figures=(
  "bench_startup|^exec -> window mapped|^  installed launcher|ratio|<=1.25|x|start-up: exec -> window mapped, against a bare gtkmm window"
  "bench_startup|^exec -> sign-in page|^  installed launcher|ratio|<=1.25|x|start-up: exec -> sign-in page's first frame, against the bare window's first frame"
  "bench_startup|sign-in page \\(demo backend\\)|^  launcher VmRSS|ratio|<=1.2|x|memory: VmRSS on the sign-in page, against the bare window"
  "bench_startup|sign-in page \\(demo backend\\)|^  launcher Pss|ratio|<=1.2|x|memory: Pss on the sign-in page, both alive at once"
  "bench_employees||into the console state|ratio|<=1.5|x|employees: 10 000 people + 50 000 entries into the console state"
  "bench_employees||arrival to the first drawn frame|median|<=300|ms|employees: lists' arrival to the tab's first frame"
  "bench_employees||checked and previewed|ratio|<=3|x|employees: 10 000-line CSV checked and previewed"
  "bench_compliance||decode into rows|ratio|<=2|x|compliance: 50 000 rows decoded, keyed, filtered (vs parse + free)"
  "bench_compliance||keystroke re-filter|ratio|<=1.5|x|compliance: a keystroke's re-filter"
  "bench_compliance||formula-safe CSV|ratio|<=3|x|compliance: 20 MB CSV made formula-safe (vs a copy)"
  "bench_factory_document||^  ratio|col:2|<=1.5|x|factory: 20 MiB document read, Base64, body (vs g_base64_encode)"
  "bench_factory_document||peak RSS growth|col:4|<4|x doc|factory: peak memory growth"
  "bench_profile_layout||grid of 300 videos \\(no badges\\)|ratio|<=2|x|profile: videos grid alone, first layout and paint"
  "bench_profile_layout||40 badge tiles \\+ grid|ratio|-|x|profile: badge tiles + videos grid"
  "bench_media_item|^page shown active|VideoPlayerItem, cold player|ratio|-|x|player page: shown -> first frame, cold player"
  "bench_media_item|while paging|^  VideoPlayerItem|ratio|<=1.25|x|player page: longest dispatch while paging (vs bare libmpv)"
  "bench_media_item|while paging|^  VideoPlayerItem|median|<=16|ms|player page: longest dispatch while paging"
  "bench_media_first_frame||MpvPlayer \\+ VideoSurface  |ratio|<=1.1|x|first video frame, surface + controls (vs bare libmpv)"
  "bench_feed_swipe||^peak resident|col:3|-|MB|feed swipe: peak resident"
  "bench_feed_swipe||swipe-growth|col:2|<=5|MB|feed swipe: resident growth after swipe 10"
  "bench_feed_swipe||^most live cores at any moment|col:7|<=4|cores|feed swipe: most live player cores"
  "bench_feed_swipe|^against bare libmpv|^  resident after the last swipe|ratio|-|x|feed swipe: resident after the last swipe (vs bare libmpv, same clips and window)"
  "bench_feed_swipe|^against bare libmpv|^  swipe -> first frame|ratio|-|x|feed swipe: swipe -> first frame (vs bare libmpv)"
  "bench_offline||offline store: stream|ratio|-|x|offline: encrypt throughput (vs openssl enc)"
  "bench_offline||decryptVideoToTemp|ratio|>=0.8|x|offline: decrypt throughput (vs openssl enc -d)"
  "bench_feed_decode||feed: bytes|ratio|<=2|x|feed page decode (vs nlohmann parse)"
  "bench_leaderboard_decode||ranking: bytes|ratio|<=2|x|leaderboard of 5 000 decoded (vs nlohmann parse)"
  "bench_ranking_draw||open -> first frame|median|<300|ms|ranking of 5 000: first frame with rows"
  "bench_learning_hub||natural order|ratio|<=4|x|learning hub: 5 000 titles in natural order (vs std::sort)"
  "bench_learning_hub||one row per video|ratio|<=3|x|learning hub: one history row per video (vs a copy)"
  "bench_console_load||^  full load|ratio|<=1.25|x|console load, reads delayed 200 ms (vs two bare requests)"
  "bench_video_library||decode \\+ natural|ratio|<=2|x|video library: 5 000 decoded and ordered"
  "bench_video_library||peak RSS growth|ratio|<=2|x|video library: peak memory growth"
  "bench_video_library||added to first drawn frame|median|<300|ms|video library: tab to first frame"
  "bench_commerce_tabs||sales tab|median|<300|ms|sales tab, 10 000 orders: bytes to first frame"
  "bench_commerce_tabs||catalogue tab|median|<300|ms|catalogue tab, 5 000 products: bytes to first frame"
  "bench_operators||parse \\+ list \\+ first frame|median|<300|ms|companies tab, 5 000: bytes to first frame"
  "bench_operators||chart paint|ratio|<=2|x|operators' chart, 2 000 samples (vs cairo polyline)"
  "bench_track_editor||editor \\+ add-videos|ratio|<=2|x|track editor to first frame (vs bare tree views)"
  "bench_track_editor||report: fetch|ratio|<=3|x|progress report, 10 000 rows (vs GET + parse)"
  "bench_uploads||uploadWithProgress|ratio|<=1.2|x|upload of 500 MB (vs bare libsoup PUT)"
  "bench_uploads||^  uploadWithProgress vs the mapped|ratio|-|x|upload of 500 MB (vs the PUT of the file mapped in memory)"
  "bench_batch_upload||resident memory growth|col:4|<32|MB|batch upload of 3 x 300 MB: memory growth"
)

selected() {
  [ ${#only[@]} -eq 0 ] && return 0
  local p
  for p in "${only[@]}"; do [ "$p" = "$1" ] && return 0; done
  return 1
}

if [ "$list_only" = 1 ]; then
  for f in "${figures[@]}"; do
    IFS='|' read -r program _ _ _ aim unit label <<<"$f"
    selected "$program" && printf '%-26s %-8s %s\n' "$program" "$aim" "$label"
  done
  exit 0
fi

targets=()
for p in "${programs[@]}"; do
  IFS='|' read -r program _ _ <<<"$p"
  selected "$program" && targets+=("$program")
done
[ ${#targets[@]} -gt 0 ] || { echo "no such program: ${only[*]}" >&2; exit 2; }

if [ "$do_build" = 1 ]; then
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORLEN_BUILD_BENCH=ON >/dev/null
  fi
  # The start-up benchmark installs the launcher and starts the demo backend.
  nice cmake --build "$build" -j"${QJOBS:-3}" --target "${targets[@]}" quorlen quorlen_test_backend_server
fi

logs="$build/bench-logs"
mkdir -p "$logs"
load() { cut -d' ' -f1 /proc/loadavg; }

# The swipe benchmark prints a table; the growth figure is made from it here.
swipe_figures() {
  awk '
    /^ *[0-9]+ +[0-9]+ +[0-9.]+ +[0-9.]+ +[0-9]+/ {
      swipe = $1; rss = $4
      if (swipe == 10) at10 = rss
      last = rss
    }
    END {
      if (at10 != "") printf "swipe-growth %.1f\n", last - at10
    }' "$1" >>"$1"
}

declare -A values loads failures
started=$(date -u '+%Y-%m-%d %H:%M UTC')
[ "$from_logs" = 1 ] && started="$(date -u -r "$logs" '+%Y-%m-%d %H:%M UTC') (from the logs)"
for p in "${programs[@]}"; do
  IFS='|' read -r program how args <<<"$p"
  selected "$program" || continue
  binary="$build/bin/$program"
  [ "$args" = "@build" ] && args="$build"
  for run in $(seq 1 "$runs"); do
    log="$logs/$program.$run.log"
    if [ "$from_logs" = 0 ]; then
      [ -x "$binary" ] || { echo "$binary is not built" >&2; exit 1; }
      before=$(load)
      echo "== $program run $run/$runs (load $before)" >&2
      command=("$binary")
      [ -n "$args" ] && command+=($args)
      case "$how" in
        display) command=(xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" "${command[@]}") ;;
        keyring) command=(xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" tests/with-keyring.sh "${command[@]}") ;;
      esac
      status=0
      taskset -c "$cores" "${command[@]}" >"$log" 2>&1 || status=$?
      echo "bench.sh: load $before $(load) exit $status cores $cores" >>"$log"
      [ "$program" = bench_feed_swipe ] && swipe_figures "$log"
    fi
    [ -f "$log" ] || continue
    read -r before after status used <<<"$(awk '/^bench.sh: load / { print $3, $4, $6, $8 }' "$log" | tail -1)"
    [ -n "${used:-}" ] && cores=$used
    status=${status:-0}
    [ "$status" -eq 0 ] || failures[$program]="${failures[$program]:-} $run:exit$status"
    for f in "${figures[@]}"; do
      IFS='|' read -r fprogram section row field _ _ label <<<"$f"
      [ "$fprogram" = "$program" ] || continue
      value=$(awk -v section="$section" -v row="$row" -v field="$field" '
        BEGIN { inside = section == "" }
        !inside && $0 ~ section { inside = 1; next }
        inside && $0 ~ row {
          if (field == "ratio") { if (match($0, /\(x[0-9.]+\)/)) print substr($0, RSTART + 2, RLENGTH - 3) }
          else if (field == "median") { for (i = 1; i < NF; ++i) if ($i == "median") { print $(i + 1); break } }
          else { n = substr(field, 5) + 0; if (n < 0) n = NF + 1 + n; v = $n; gsub(/[^0-9.]/, "", v); print v }
          exit
        }' "$log")
      [ -n "$value" ] && values[$label]="${values[$label]:-} $value"
      [ -n "$before" ] && loads[$label]="${loads[$label]:-} $before $after"
    done
  done
done

# Median, min and max of a list of numbers.
stats() {
  tr ' ' '\n' | grep -v '^$' | sort -g |
    awk '{ v[NR] = $1 } END { if (NR) printf "%s %s %s %d", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR], NR }'
}

echo
echo "Release benchmarks, $started, $runs runs of each program pinned to cores $cores ($(nproc) on the machine)"
printf '| %s | %s | %s | %s | %s | %s |\n' figure median min-max aim holds "load average"
printf '|---|---|---|---|---|---|\n'
status=0
for f in "${figures[@]}"; do
  IFS='|' read -r program _ _ _ aim unit label <<<"$f"
  selected "$program" || continue
  read -r median low high count <<<"$(echo "${values[$label]:-}" | stats)" || true
  read -r lmed lmin lmax _ <<<"$(echo "${loads[$label]:-}" | stats)" || true
  if [ -z "${median:-}" ]; then
    printf '| %s | failed%s | | %s | no | %s-%s |\n' "$label" "${failures[$program]:-}" "$aim" "$lmin" "$lmax"
    status=1
    continue
  fi
  holds="-"
  if [ "$aim" != "-" ]; then
    op=${aim%%[0-9]*}
    bound=${aim#"$op"}
    met=$(echo "${values[$label]}" | tr ' ' '\n' | grep -v '^$' |
      awk -v op="$op" -v b="$bound" '{ v = $1 + 0; if ((op == "<=" && v <= b) || (op == "<" && v < b) || (op == ">=" && v >= b) || (op == ">" && v > b)) ++n } END { print n + 0 }')
    if awk -v op="$op" -v b="$bound" -v v="$median" 'BEGIN { exit !((op == "<=" && v <= b) || (op == "<" && v < b) || (op == ">=" && v >= b) || (op == ">" && v > b)) }'; then
      holds="yes ($met/$count)"
    else
      holds="NO ($met/$count)"
    fi
  fi
  [ -n "${failures[$program]:-}" ] && { holds="$holds, exit:${failures[$program]}"; status=1; }
  printf '| %s | %s %s | %s-%s | %s | %s | %s-%s |\n' "$label" "$median" "$unit" "$low" "$high" "$aim" "$holds" \
    "$lmin" "$lmax"
done
exit $status
