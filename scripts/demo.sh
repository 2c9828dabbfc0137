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

# Operators' dashboard: admin@quorlen.demo sees the console's "Empresas" and
# "Saúde" tabs and the profile's global health page, carla@acme.demo the usage
# tab. QUORLEN_DEMO_HEALTH=degraded makes the readiness probe answer 503,
# =slow answer after 8 s (past the client's 5-second limit).
export QUORLEN_DEMO_HEALTH="${QUORLEN_DEMO_HEALTH:-}"

# QUORLEN_DEMO_HOLD="GET /api/tracks/:id" leaves that route unanswered, as a
# hung backend would: the page waits out the request's deadline and fails.
held=()
[ -n "${QUORLEN_DEMO_HOLD:-}" ] && held=(--hold "$QUORLEN_DEMO_HOLD")

# The backend picks a free port and prints its address once it listens.
"$build/bin/quorlen-test-backend" "${held[@]}" > "$scratch/backend.out" 2> "$scratch/backend.err" &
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

# The shop: bruno@acme.demo redeems rewards and sees his vouchers; nina@chefclub.demo
# buys the risotto video's product and sends gifts; ana@quorlen.demo sends gifts
# and tops up coins. Orders are simulations paid with coins.
echo "Shop: bruno@acme.demo (rewards, vouchers), nina@chefclub.demo (quick buy, gifts), ana@quorlen.demo (gifts, top-ups); password demo1234"

mkdir -p "$scratch/home/config" "$scratch/home/cache"
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/home/config" XDG_CACHE_HOME="$scratch/home/cache"
# Two short clips to publish (ana@quorlen.demo), batch (carla@acme.demo) or send as a tip (bruno@acme.demo).
"$build/bin/quorlen-demo-clips" "$scratch/home/Videos"

# Documents for the console's AI content factory: carla@acme.demo, or diego@acme.demo
# (operator) after choosing Acme Academy in "Simular Vertical".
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

# A product photo for the console's add-product dialog (otavio@chefclub.demo, Catálogo).
mkdir -p "$HOME/Pictures"
base64 -d > "$HOME/Pictures/avental-chef.png" <<'PNG'
iVBORw0KGgoAAAANSUhEUgAAAGAAAABACAIAAABqVuVZAAABoklEQVR42u3Z1U0YABhF4Y5zZ7qTFHd3dyhQHEqLuxZY54zQ8A9B
0uQmZ4Lv9Xzjuz9rMI2myTSblqrVtJl202E6qy7TbXpMr+mr+s2AGTRDZrgaMaNmzIybiWrSTJlpM2NmqzkzbxbMolmqls2KWTVr
5ke1bjbMpvlptqpts2N2zZ7Zrw7MoTkyv8xx9dv8MSfm1JxV5+bCXJorc13dmFtzZ+7NQ/VonsyzeTGv1V/zZt7Nh78FKEABClCA
AhSgAAUoQAEKUIACFKAABShAAQpQgAL0dUD6rEE0iibRLFqqVtEm2kWH6Ky6RLfoEb2ir+oXA2JQDInhakSMijExLiaqSTElpsWM
mK3mxLxYEItiqVoWK2JVrIkf1brYEJvip9iqtsWO2BV7Yr86EIfiSPwSx9Vv8UeciFNxVp2LC3EprsR1dSNuxZ24Fw/Vo3gSz+JF
vFZ/xZt4Fx8KUIACFKAABShAAQpQgAIUoAAFKEABClCAAhSgAAUoQAH6b4DyxTIOAxSgAAUoQAEKUIACFKAABShAAQpQgAIUoAAF
6EuA/gGWcy9V8jtIBQAAAABJRU5ErkJggg==
PNG
# Employees for the console's CSV import (carla@acme.demo): a UTF-8 file with a
# byte-order mark, ";" and CRLF, and its Latin-1 copy, which the import refuses.
printf '\xEF\xBB\xBFemail;fullName;department;region;role\r\n' > "$HOME/Documents/colaboradores.csv"
printf '%s\r\n' 'ines@acme.demo;Inês Araújo;Vendas;Sul;user' 'otavio@acme.demo;Otávio Lemos;Operações;Nordeste;user' \
  'lucia@acme.demo;Lúcia Prado;Tecnologia;Sudeste;manager' 'renan@acme.demo;Renan Souza;Vendas;Sudeste;user' \
  'simone@acme.demo;Simone Dias;Logística;Centro-Oeste;user' 'tiago@acme.demo;Tiago Gonçalves;Operações;Sul;user' \
  'bruno@acme.demo;Bruno Alves;Vendas;Sul;user' >> "$HOME/Documents/colaboradores.csv"
tail -c +4 "$HOME/Documents/colaboradores.csv" | iconv -f UTF-8 -t ISO-8859-1 > "$HOME/Documents/colaboradores-latin1.csv"
# Skill gaps and compliance: carla@acme.demo opens the console on the heatmap,
# recalculates a department, exports the compliance report (CSV or PDF) and
# audits proof of attention; the exports are saved where she chooses.
mkdir -p "$HOME/Documents/Relatorios"
# Console moderation, tracks and practical evaluations: carla@acme.demo finds
# Acme's video reports, pending field tips, tracks with their progress reports
# and the sign-offs awaiting her; a tip or a video report sent as bruno@acme.demo
# reaches her console, and a video she removes leaves the catalogue.
echo "Moderation, tracks and sign-offs: sign in to the console as carla@acme.demo (password demo1234)."
# Video library (carla@acme.demo, console "Conteúdo"): "NR-10 Parte 1" to 12
# sort naturally, part 3 has a quiz, part 5 a deadline for "Vendas" (remind,
# audience); a quiz file to import and a folder for SCORM exports.
printf '%s\n' 'O que a NR-10 regula?;Eletricidade;Alimentação;Transporte;Vendas;0' \
  'Quem pode intervir?;Qualquer um;Profissional habilitado;Visitantes;Ninguém;1' \
  'Antes de intervir, é preciso…;Desenergizar;Cantar;Correr;Esperar;0' > "$HOME/Documents/quiz-nr10.csv"
mkdir -p "$HOME/Downloads"
# Console settings (carla@acme.demo): SEGURANÇA (an SSO save is what the next
# SSO sign-in of an @acme.demo address finds; a new SCIM token each time), her
# password from the sidebar's user card, BRANDING (two logos below; the app
# and the next tenant discovery take the new name and colour), LEMBRETES
# (overdue learners to nudge) and COMPLIANCE's "Trilha de Auditoria (WORM)",
# which every one of these changes extends and which verifies as one SHA-256
# chain per company. The backend refuses bruno@acme.demo on all of them.
mkdir -p "$HOME/Pictures"
printf '%s\n' '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="40">' \
  '<rect width="120" height="40" rx="8" fill="#1E5EFF"/>' \
  '<text x="60" y="26" font-size="16" text-anchor="middle" fill="white">ACME</text></svg>' > "$HOME/Pictures/acme-logo.svg"
cp "$HOME/Pictures/acme-logo.svg" "$HOME/Pictures/acme-logo-escuro.SVG"
echo "Console settings: carla@acme.demo (security and SSO, password, branding, reminders, audit trail); password demo1234"

# with-keyring.sh gives the session its own data directory (keyring and app
# data), so every demo is a first start: the onboarding pages come first.
run=("$PWD/tests/with-keyring.sh" "$scratch/bundle/quorlen" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running on a virtual X display (xvfb-run); the window is not visible."
  xvfb-run -a -s "-screen 0 1280x720x24" "${run[@]}"
else
  "${run[@]}"
fi
