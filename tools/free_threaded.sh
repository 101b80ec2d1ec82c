#!/usr/bin/env bash
# The test suite on a free-threaded CPython (3.13t), which Debian does not package.
#
#   tools/free_threaded.sh [pytest arguments]       (default: the whole suite)
#
# 1. The interpreter: built once from the source package of Debian 13's python3.13
#    (`apt-get source` through a deb-src line for trixie kept in a private apt
#    directory, so the machine's own apt setup is left alone), configured with
#    --disable-gil, compiled with this machine's toolchain and installed under
#    $VT_FREE_THREADED_PREFIX (default /opt/varneltime/cpython-3.13t). A machine
#    that has it skips this step (about 5 minutes of CPU, `make -j2`).
# 2. A new virtual environment of it (removed at the end) and the wheels' test step as
#    pyproject.toml's [tool.cibuildwheel] describes it for a free-threaded build: the
#    module with its test extras, then the test command, run from a copy of its sources.
# 3. Before the suite, without PYTHON_GIL set: importing the module and the column
#    libraries it reads, with RuntimeWarning as an error, leaves the interpreter lock off.
# 4. The suite with PYTHON_GIL=0 and --require-gil-off (tests/conftest.py): the session
#    fails if the lock is on after the imports of collection or at its end.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=${VT_FREE_THREADED_PREFIX:-/opt/varneltime/cpython-3.13t}
python=$prefix/bin/python3.13t

is_free_threaded() {
  "$1" -c 'import sys, sysconfig; sys.exit(not (sysconfig.get_config_var("Py_GIL_DISABLED") and sys.version_info[:2] == (3, 13)))' 2>/dev/null
}

# Debian's patches that place files where Debian's own packages put them (and the minimal
# and documentation packages' ones) are left out: with them a virtual environment of a
# free-threaded build looks for its packages under lib/python3.13/ while pip puts them
# under lib/python3.13t/. The rest, Debian's backports of upstream fixes (security, ssl,
# dict and gc), are applied.
debian_layout_patch() {
  case $1 in
    deb-locations* | distutils-install-layout* | sysconfig-debian-schemes* | *multiarch* | ensurepip-disabled* | \
    destshared-location* | min-* | makefile-bootstrap* | link-opt* | setup-modules* | profiled-build* | \
    langpack-gettext* | disable-sem-check* | tkinter-import* | gdbm-import* | test-freeze-strip-libdir* | \
    no-sphinx* | Add-Debian-*) return 0 ;;
  esac
  return 1
}

build_interpreter() {
  echo "== free-threaded CPython: building it into $prefix (once per machine)"
  local work apt_dir apt_opts needed=() pkg src patch
  work=$(mktemp -d)
  apt_dir=$work/apt
  mkdir -p "$apt_dir/lists/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian trixie main" \
    > "$apt_dir/sources.list"
  apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
            -o "Dir::State::Lists=$apt_dir/lists" -o APT::Sandbox::User=root)
  # The headers of the modules the suite and pip need (ssl, ctypes, the compressors).
  for pkg in dpkg-dev make gcc pkg-config libssl-dev zlib1g-dev libffi-dev libbz2-dev liblzma-dev \
             libsqlite3-dev uuid-dev libncurses-dev libreadline-dev libexpat1-dev; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" || needed+=("$pkg")
  done
  if [ "${#needed[@]}" -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${needed[@]}" >/dev/null
  fi
  apt-get "${apt_opts[@]}" update -qq
  (cd "$work" && apt-get "${apt_opts[@]}" source -qq --download-only python3.13 >/dev/null &&
   dpkg-source -q --skip-patches -x python3.13_*.dsc src >/dev/null 2>&1)
  src=$work/src
  [ -f "$src/configure" ] || { echo "apt-get source python3.13 gave no source tree" >&2; exit 1; }
  while read -r patch; do
    case $patch in "" | "#"*) continue ;; esac
    debian_layout_patch "$patch" || patch -d "$src" -p1 -s --no-backup-if-mismatch < "$src/debian/patches/$patch"
  done < "$src/debian/patches/series"
  echo "   $(sed -n 's/^Version: //p' "$work"/python3.13_*.dsc), configure --disable-gil, make -j$(nproc); log in $work/build.log"
  if ! (
    cd "$src"
    ./configure --disable-gil --prefix="$prefix" --with-ensurepip=no
    make -j"$(nproc)"
    rm -rf "$prefix"
    make install COMPILEALL_OPTS=-j0
  ) > "$work/build.log" 2>&1; then
    tail -n 40 "$work/build.log" >&2
    echo "building CPython failed; the whole log is in $work/build.log" >&2
    exit 1
  fi
  echo "built from Debian's python3.13 source package $(sed -n 's/^Version: //p' "$work"/python3.13_*.dsc)" \
       "(without its layout patches) on $(date -u +%F)" > "$prefix/BUILT-FROM"
  rm -rf "$work"
}

is_free_threaded "$python" || build_interpreter
is_free_threaded "$python" || { echo "$python is not a free-threaded CPython 3.13" >&2; exit 1; }
echo "== free-threaded CPython: $("$python" -VV | head -1); $(cat "$prefix/BUILT-FROM")"

venvs=$(mktemp -d)
trap 'rm -rf "$venvs"' EXIT
"$python" -m venv "$venvs/ft"
py=$venvs/ft/bin/python
# What the wheels' test step does on a free-threaded build (pyproject.toml's
# [tool.cibuildwheel]): install its extras, and run its command from a copy of its sources.
eval "$("$py" - <<'EOF_PY'
import shlex, tomllib
with open("pyproject.toml", "rb") as f:
    config = tomllib.load(f)["tool"]["cibuildwheel"]
print("extras=" + shlex.quote(",".join(config["test-extras"])))
print("sources=(" + " ".join(map(shlex.quote, config["test-sources"])) + ")")
print("command=" + shlex.quote(config["test-command"]))
EOF_PY
)"
mkdir "$venvs/sources"
cp -r "${sources[@]}" "$venvs/sources/"
(
  unset VIRTUAL_ENV PYTHON_GIL
  # Wheels only: the newest NumPy, pyarrow and pandas ship free-threaded wheels for 3.14t
  # but no longer for 3.13t, and pip would build them from source (NumPy in 10 minutes,
  # pyarrow not at all); this takes the newest releases that have 3.13t wheels instead.
  # The module itself is still built from this checkout.
  PIP_ONLY_BINARY=:all: "$py" -m pip install ".[$extras]"
  cd "$venvs/sources"
  export PATH="$venvs/ft/bin:$PATH"
  # A module that does not declare itself safe without the lock turns it on as it is
  # imported, with a RuntimeWarning (an error here).
  python -W error::RuntimeWarning -c '
import sys, varneltime, varneltime.columns, numpy, pyarrow, pandas, hypothesis
assert not sys._is_gil_enabled(), "the interpreter lock is on"
print("the lock stays off after importing varneltime, NumPy, pyarrow, pandas and hypothesis")'
  echo "== $command -p no:cacheprovider --require-gil-off $*  (PYTHON_GIL=0, from a copy of ${sources[*]})"
  # shellcheck disable=SC2086 # the command is words, as cibuildwheel splits it
  PYTHON_GIL=0 $command -p no:cacheprovider --require-gil-off "$@"
)
