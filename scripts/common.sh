# Shared by scripts/run, scripts/test, scripts/bench and scripts/fuzz: install
# what is missing (Debian packages only) and configure/build a tree.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

PACKAGES=(
  cmake ninja-build g++                      # the build
  qt6-base-dev libqt6opengl6-dev             # the window: Qt Widgets, OpenGL and OpenGLWidgets
  libgl-dev libgl1-mesa-dri                  # the view, drawn by Mesa
  libgtest-dev libcli11-dev                  # the tests; the converter's and benchmarks' options
  xvfb xauth                                 # the view and window tests need a real X server
  clang-14 libclang-rt-14-dev                # the libFuzzer targets
  locales                                    # the comma-decimal locale the number tests run under
  zlib1g-dev                                 # the normaliser unpacks gzip-compressed .wrl files
  libglfw3-dev                               # the example OGL viewer's window
  libmeshoptimizer-dev nlohmann-json3-dev    # glTF out: welded, optimised meshes; its JSON
  libtinygltf-dev libtinyobjloader-dev       # the tests read glTF and OBJ back (STL with assimp, below)
  libegl-dev libegl-mesa0                    # the converter's pictures: Mesa through EGL with no display
  libocct-data-exchange-dev libocct-ocaf-dev # STEP files: OpenCASCADE's reader, its XCAF document,
  libocct-modeling-algorithms-dev            #   the mesher
  libocct-modeling-data-dev libocct-foundation-dev libocct-visualization-dev
  libassimp-dev                              # OBJ, STL, PLY, glTF, 3DS, COLLADA and OFF files
)

# The Khronos glTF-Validator the tests run on every GLB, from npm, at this version.
GLTF_VALIDATOR_VERSION=2.0.0-dev.3.10

ensure_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    # sudo clears the environment, so the variable goes through env.
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  ensure_comma_locale
}

# The tests prove that numbers keep "." under a locale whose decimal separator is ",".
ensure_comma_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    if [ -f /etc/locale.gen ]; then
      $sudo sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
      grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
      $sudo locale-gen >/dev/null
    fi
  fi
}

# ensure_gltf_validator DIR: the validator's npm package under DIR/node_modules.
# Node and npm come from Debian where npm is missing (a machine may have its own).
ensure_gltf_validator() {
  local dir=$1
  if ! command -v npm >/dev/null 2>&1; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nodejs npm
  fi
  local have=""
  [ -f "$dir/node_modules/gltf-validator/package.json" ] &&
    have=$(node -p "require('$dir/node_modules/gltf-validator/package.json').version" 2>/dev/null || true)
  if [ "$have" != "$GLTF_VALIDATOR_VERSION" ]; then
    mkdir -p "$dir"
    # Without the registry (offline, or a certificate this machine does not trust) the rest of
    # the run still means something: the glTF tests say they skipped the validator.
    if ! npm install --prefix "$dir" --no-audit --no-fund --loglevel=error \
        "gltf-validator@$GLTF_VALIDATOR_VERSION" >/dev/null 2>"$dir/npm-install.log"; then
      echo "warning: gltf-validator@$GLTF_VALIDATOR_VERSION could not be installed (see $dir/npm-install.log); the glTF tests skip its check" >&2
    fi
  fi
}

# configure_build DIR [cmake args...]: configures DIR and builds every target.
configure_build() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "${MESHARO_JOBS:-$(nproc)}"
}

# build_targets DIR TARGET... [-- cmake args...]: configures DIR and builds only the targets named.
build_targets() {
  local dir=$1; shift
  local targets=()
  while (($#)) && [ "$1" != "--" ]; do targets+=("$1"); shift; done
  (($#)) && shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "${MESHARO_JOBS:-$(nproc)}" --target "${targets[@]}"
}
