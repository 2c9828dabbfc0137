#!/usr/bin/env bash
# Builds Quorlen and runs it against the bundled test backend with sample
# data on 127.0.0.1. Everything it writes (preferences, keyring, offline
# files) lives in a throw-away directory, so a real session is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

build=${QUORLEN_DEMO_BUILD_DIR:-build-demo}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORLEN_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target quorlen quorlen_test_backend_server quorlen_demo_clips

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorlen-demo-XXXXXX")
backend_pid=""
cleanup() {
  if [ -n "$backend_pid" ]; then kill "$backend_pid" 2>/dev/null || true; wait "$backend_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$scratch/bundle" --component bundle > /dev/null

# The backend picks a free port and prints its address once it listens.
"$build/bin/quorlen-test-backend" > "$scratch/backend.out" 2> "$scratch/backend.err" &
backend_pid=$!
url=""
for _ in $(seq 1 100); do
  url=$(sed -n 's/^QUORLEN_BACKEND_URL=//p' "$scratch/backend.out" | head -n 1)
  [ -n "$url" ] && break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "The test backend did not start:" >&2
  cat "$scratch/backend.err" >&2
  exit 1
fi
echo "Test backend with sample data: $url"
# The media-service uploads and the certificate validation page go to the test backend too.
printf 'API_BASE_URL=%s\nQUORLEN_MEDIA_UPLOAD_BASE_URL=%s/v1_1\nQUORLEN_CERTIFICATE_VALIDATION_URL=%s\n' \
  "$url" "$url" "$url" > "$scratch/bundle/data/assets/.env"
# The console's tenant switcher: Acme Academy, a training tenant without
# training progress, and Chef Club's shop.
printf 'QUORLEN_DEMO_TRAINING_TENANT_KEY=%s\nQUORLEN_DEMO_ALTERNATIVE_TENANT_KEY=%s\nQUORLEN_DEMO_STORE_TENANT_KEY=%s\n' \
  DEMO_B2B_ACME_KEY DEMO_B2B_FORJA_KEY DEMO_NICHE_CHEF_KEY >> "$scratch/bundle/data/assets/.env"

mkdir -p "$scratch/home/config" "$scratch/home/cache"
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/home/config" XDG_CACHE_HOME="$scratch/home/cache"
# Two short clips to publish (ana@quorlen.demo), batch (carla@acme.demo) or send as a tip (bruno@acme.demo).
"$build/bin/quorlen-demo-clips" "$scratch/home/Videos"

# Documents for the console's AI content factory (Acme manager or operator).
mkdir -p "$HOME/Documents"
printf '%s\n' 'Manual de EPI da Acme' '' 'Capacete e luvas são obrigatórios na produção.' \
  'EPI danificado deve ser trocado imediatamente.' > "$HOME/Documents/manual-epi.txt"
printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
  '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
  '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 144] /Contents 4 0 R' \
  '/Resources << /Font << /F1 5 0 R >> >> >> endobj' \
  '4 0 obj << /Length 58 >> stream' 'BT /F1 14 Tf 20 100 Td (Treinamento de EPI - Acme) Tj ET' 'endstream endobj' \
  '5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj' \
  'trailer << /Root 1 0 R >>' '%%EOF' > "$HOME/Documents/treinamento-epi.pdf"

# Console settings (carla@acme.demo): two logos for the branding tab; the
# SSO, reminder and audit tabs read the test backend's Acme data.
mkdir -p "$HOME/Pictures"
printf '%s\n' '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="40">' \
  '<rect width="120" height="40" rx="8" fill="#1E5EFF"/>' \
  '<text x="60" y="26" font-size="16" text-anchor="middle" fill="white">ACME</text></svg>' > "$HOME/Pictures/acme-logo.svg"
cp "$HOME/Pictures/acme-logo.svg" "$HOME/Pictures/acme-logo-escuro.SVG"

# with-keyring.sh gives the session its own data directory (keyring and app
# data), so every demo is a first start: the onboarding pages come first.
run=("$PWD/tests/with-keyring.sh" "$scratch/bundle/quorlen" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running on a virtual X display (xvfb-run); the window is not visible."
  xvfb-run -a -s "-screen 0 1280x720x24" "${run[@]}"
else
  "${run[@]}"
fi
