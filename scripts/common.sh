# What the scripts share. Sourcing it moves to the project's root, and answers -h and --help.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# print_usage: the comment at the head of the script that runs, which begins with its usage line; then what the
# script's own more_usage adds, if it defines one before sourcing this.
print_usage() {
    awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
    [[ $(type -t more_usage) != function ]] || more_usage
}

# -h or --help anywhere among the arguments prints the usage and does nothing else.
for argument; do
    if [[ $argument == -h || $argument == --help ]]; then
        print_usage
        exit 0
    fi
done

# How many jobs the scripts run at once: TOVAK_JOBS, or one for each processor.
jobCount=${TOVAK_JOBS:-$(nproc)}
if [[ ! $jobCount =~ ^[1-9][0-9]*$ ]]; then
    echo "TOVAK_JOBS must be a count of jobs, not '$jobCount'." >&2
    exit 2
fi

# Installs those of the given Debian packages that are missing. That takes root: the scripts run apt-get themselves
# when they run as root, and through sudo otherwise. On other systems providing the tools is left to the user.
require_packages() {
    command -v dpkg-query >/dev/null || return 0
    local missing=() package sudo=()
    for package; do
        [[ $(dpkg-query -W -f '${db:Status-Status} ' "$package" 2>/dev/null) == installed* ]] ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    if ((EUID != 0)); then
        command -v sudo >/dev/null || cannot_install "this is not root, and there is no sudo" "${missing[@]}"
        sudo=(sudo)
    fi
    echo "Installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq || cannot_install "apt-get update failed" "${missing[@]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
        >/dev/null || cannot_install "apt-get install failed" "${missing[@]}"
}

# cannot_install REASON PACKAGE...: says what to install by hand, and stops.
cannot_install() {
    echo "Cannot install ${*:2} ($1)." >&2
    echo "Install them as root with: apt-get install ${*:2}" >&2
    exit 1
}

# configure PRESET: installs the preset's tools and sets up build/PRESET.
configure() {
    # make serves the README's own recipes, which use CMake's default generator.
    local packages=(cmake ninja-build make g++ libgtest-dev)
    case $1 in
    release) packages+=(libbenchmark-dev) ;;
    sanitize | fuzz) packages+=(clang libclang-rt-dev llvm) ;;
    linux32) packages+=(googletest g++-multilib qemu-user) ;;
    win64) packages+=(googletest g++-mingw-w64-x86-64-posix wine wine64) ;;
    win32) packages+=(googletest g++-mingw-w64-i686-posix) ;;
    esac
    require_packages "${packages[@]}"
    cmake --preset "$1" --no-warn-unused-cli >/dev/null
}

# build PRESET [TARGET...]: prints only what goes wrong, unless a terminal can show the progress.
build() {
    configure "$1"
    local quiet=(--quiet)
    [[ ! -t 1 ]] || quiet=()
    ninja -j "$jobCount" "${quiet[@]}" -C "build/$1" "${@:2}"
}
