#!/usr/bin/env bash
# Writes cmake/startup-order/<library>.txt: the mangled names of the functions
# of libquorlen_app.so, libquorlen_http.so and libquorlen_platform.so that the
# launcher runs from exec to the sign-in page. The libraries are linked with these functions
# first and together (quorlen_link_startup_order), so the few pages the
# sign-in page runs are not spread over the whole text. Run it again after
# larger changes to the start-up path; names that no longer exist are ignored
# by the link, new ones simply land in the rest of the text.
#
#   scripts/startup-order.sh [-c cores] [-n runs] [-b build-dir] [-w seconds]
#
#   -c cores   CPU list for taskset (default 4,5)
#   -n runs    profiled starts, whose functions are merged (default 4): what
#              runs depends a little on timing (under callgrind's slowness
#              the tenant's reply often comes before the splash has drawn, and
#              the splash's drawing functions then miss from that run)
#   -b dir     the Release build tree (default build-rel, as scripts/bench.sh)
#   -w s       longest wait for the sign-in page under callgrind (default 180)
#
# How: a Release build is installed into a temporary folder and run under
# callgrind (Xvfb, a throw-away keyring) against the demo backend with the
# "Acme Academy" tenant, as bench_startup runs it; 3 s after that tenant's
# name becomes the window's title the run ends, and every function of the three
# libraries that executed an instruction in any run is listed, in the order
# callgrind's profiles name them.
set -euo pipefail
cd "$(dirname "$0")/.."

cores=4,5
runs=4
build=build-rel
wait_s=180
while [ $# -gt 0 ]; do
  case "$1" in
    -c) cores=$2; shift 2 ;;
    -n) runs=$2; shift 2 ;;
    -b) build=$2; shift 2 ;;
    -w) wait_s=$2; shift 2 ;;
    --inner) shift; break ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

# Inside the display and keyring session: run the launcher, write the profile.
if [ "${QUORLEN_STARTUP_ORDER_INNER:-}" = 1 ]; then
  prefix=$1 out=$2 backend=$3 wait_s=$4
  exec 3< <(exec "$backend")
  backend_pid=$!
  url=
  while read -r line <&3; do
    case "$line" in QUORLEN_BACKEND_URL=*) url=${line#QUORLEN_BACKEND_URL=}; break ;; esac
  done
  exec 3<&-
  [ -n "$url" ] || { echo "the demo backend printed no URL" >&2; exit 1; }
  printf 'API_BASE_URL=%s\nQUORLEN_PUBLIC_TENANT_KEY=DEMO_B2B_ACME_KEY\n' "$url" >"$prefix/data/assets/.env"
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$out" "$prefix/quorlen" >"$prefix/run.log" 2>&1 &
  pid=$!
  status=1
  for _ in $(seq "$wait_s"); do
    windows=$(xwininfo -root -tree 2>/dev/null || true)
    if [[ $windows == *'"Acme Academy"'* ]]; then status=0; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 1
  done
  # The sign-in page settles (its first frame, the idle work after it).
  [ "$status" = 0 ] && sleep 3
  # A job this script starts in the background ignores SIGINT, so the
  # launcher is ended with SIGTERM; callgrind writes its profile as it
  # ends.
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill "$backend_pid" 2>/dev/null || true
  [ "$status" = 0 ] || { echo "the sign-in page never showed, see $prefix/run.log" >&2; exit 1; }
  exit 0
fi

for tool in valgrind xvfb-run xwininfo; do
  command -v "$tool" >/dev/null || { echo "needs $tool (valgrind, xvfb, x11-utils)" >&2; exit 2; }
done
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORLEN_BUILD_BENCH=ON >/dev/null
fi
nice cmake --build "$build" -j"${QJOBS:-3}" --target quorlen quorlen_test_backend_server
prefix=$(mktemp -d /tmp/quorlen-startup-order-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --component bundle >/dev/null
# Kept in the build tree for a look with callgrind_annotate.
profiles=()
rm -f "$build"/startup-order.*.callgrind
for run in $(seq "$runs"); do
  profile=$(realpath "$build")/startup-order.$run.callgrind
  QUORLEN_STARTUP_ORDER_INNER=1 taskset -c "$cores" xvfb-run -a -s "-screen 0 1280x720x24" \
    tests/with-keyring.sh "$0" --inner "$prefix" "$profile" "$(realpath "$build/bin/quorlen-test-backend")" "$wait_s"
  profiles+=("$profile")
done

# Callgrind names each object and function once in full ("ob=(3) /path",
# "fn=(12) name") and by number after that. A "fn=" line opens the cost lines
# of that function in the object of the last "ob=" line; "cfn=" and "cob=" only
# name a callee. Every function opened under one of our libraries ran. The
# numbers are per profile.
mkdir -p cmake/startup-order
for library in quorlen_app quorlen_http quorlen_platform; do
  awk -v lib="/lib$library.so" '
    FNR == 1 { delete obs; delete fns; ob = "" }
    /^ob=/ { s = substr($0, 4); if (match(s, /^\([0-9]+\)/)) { id = substr(s, 1, RLENGTH); rest = substr(s, RLENGTH + 2); if (rest != "") obs[id] = rest; s = obs[id] } ob = s; next }
    /^fn=/ { s = substr($0, 4); if (match(s, /^\([0-9]+\)/)) { id = substr(s, 1, RLENGTH); rest = substr(s, RLENGTH + 2); if (rest != "") fns[id] = rest; s = fns[id] }
             if (index(ob, lib) == length(ob) - length(lib) + 1 && !(s in seen)) { seen[s] = 1; if (s ~ /^[A-Za-z_][A-Za-z0-9_.$]*$/) print s } }
    /^c(fn|ob)=/ { k = substr($0, 1, 3); s = substr($0, 5); if (match(s, /^\([0-9]+\)/)) { id = substr(s, 1, RLENGTH); rest = substr(s, RLENGTH + 2); if (rest != "") { if (k == "cfn") fns[id] = rest; else obs[id] = rest } } }
  ' "${profiles[@]}" >"cmake/startup-order/$library.txt.new"
  # Functions the compiler found identical share one body, placed in the
  # section of one of their names, and callgrind may name it by another:
  # every name of a body that ran is listed.
  nm --defined-only "$prefix/lib/lib$library.so" | awk '
    NR == FNR { listed[$0] = 1; next }
    $2 ~ /^[tTwW]$/ { names[$1] = names[$1] " " $3; if ($3 in listed) ran[$1] = 1 }
    END {
      for (address in ran) {
        n = split(names[address], each, " ")
        for (i = 1; i <= n; ++i) if (!(each[i] in listed)) { listed[each[i]] = 1; print each[i] }
      }
    }
  ' "cmake/startup-order/$library.txt.new" - >"cmake/startup-order/$library.txt.folded"
  cat "cmake/startup-order/$library.txt.folded" >>"cmake/startup-order/$library.txt.new"
  rm -f "cmake/startup-order/$library.txt.folded"
  count=$(wc -l <"cmake/startup-order/$library.txt.new")
  # The HTTP layer runs a few dozen functions before the page; the others
  # hundreds.
  least=50
  [ "$library" = quorlen_http ] && least=10
  if [ "$count" -lt "$least" ]; then
    echo "only $count functions of lib$library.so ran: are the profiles whole? (${profiles[*]})" >&2
    rm -f "cmake/startup-order/$library.txt.new"
    exit 1
  fi
  mv "cmake/startup-order/$library.txt.new" "cmake/startup-order/$library.txt"
  echo "cmake/startup-order/$library.txt: $count functions"
done
