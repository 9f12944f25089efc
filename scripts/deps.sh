# Installs the Debian packages the build needs, when some are missing.
# Sourced by the other scripts; runs apt-get as root or through sudo.
mrxt_install_deps() {
    # The preview tests draw pages in headless Chromium, with its fonts (the
    # package brings none), count printed pages with poppler's tools and check
    # the HTML with html5lib.
    local browser=(chromium fonts-liberation fonts-dejavu-core poppler-utils python3-html5lib)
    # The Python package is built by meson-python with pybind11 into a
    # virtual environment that sees these, and tested with pytest, Dask and mypy.
    local python=(python3-dev python3-venv python3-pip python3-mesonpy meson pybind11-dev python3-pybind11
                  python3-pytest python3-dask python3-mypy)
    local packages=(cmake ninja-build g++ make libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libicu-dev pkg-config
                    libcmark-gfm-dev libcmark-gfm-extensions-dev
                    "${python[@]}"
                    "${browser[@]}" "$@")
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq "${missing[@]}" </dev/null
}
