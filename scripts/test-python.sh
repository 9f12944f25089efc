#!/usr/bin/env bash
# Builds the Python package with pip into a virtual environment and runs its
# tests. The environment sees the system's packages: meson-python, pybind11,
# pytest and Dask come from Debian (scripts/deps.sh), so nothing is downloaded
# (elsewhere `pip install .[test]` brings them from the package index).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
venv="$top/build-venv"
python=/usr/bin/python3
export PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_INPUT=1

if [ ! -x "$venv/bin/python" ]; then
    "$python" -m venv --system-site-packages "$venv"
fi
# The build directory is kept, so that a second run builds only what changed.
# meson-python 0.12 reconfigures a given build directory whenever its native
# file in the source tree is unchanged, and fails on one that holds no build:
# without a build, its stale native file goes.
[ -f "$top/build-python/meson-private/coredata.dat" ] || rm -f "$top/.mesonpy-native-file.ini"
"$venv/bin/pip" install --quiet --no-index --no-build-isolation \
    --config-settings=builddir="$top/build-python" "$top"
cd "$top"
"$venv/bin/python" -m pytest -p no:cacheprovider -q python/tests "$@"
