# Shared by the scripts of the Windows build (scripts/windows-*): where the MinGW toolchain is kept
# and how a cross build is configured. Source it after setting root; it only sets variables and
# functions.

# The ready archive of the toolchain, when the machine has one: beside the checkout (CI's
# ../shared/toolchains; for a git worktree, beside its main checkout too), or named by
# CONVERSOR_WINDOWS_ARCHIVE.
windows_archive_name=mingw-qt6.4.2-mariadb10.11.tar.xz
windows_archive() {
    local candidate main
    main=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
    for candidate in "${CONVERSOR_WINDOWS_ARCHIVE:-}" "$root/../shared/toolchains/$windows_archive_name" \
        ${main:+"${main%/.git}/../shared/toolchains/$windows_archive_name"}; do
        [ -n "$candidate" ] && [ -f "$candidate" ] && { echo "$candidate"; return 0; }
    done
    return 1
}

# The cache folder the toolchain is unpacked or built into: CONVERSOR_WINDOWS_CACHE, else
# /var/cache/conversor-windows where this user may write there, else the user's own cache.
windows_cache() {
    if [ -n "${CONVERSOR_WINDOWS_CACHE:-}" ]; then
        echo "$CONVERSOR_WINDOWS_CACHE"
    elif mkdir -p /var/cache/conversor-windows 2>/dev/null && [ -w /var/cache/conversor-windows ]; then
        echo /var/cache/conversor-windows
    else
        echo "${XDG_CACHE_HOME:-$HOME/.cache}/conversor-windows"
    fi
}

# The toolchain folder (toolchain.cmake, qt6/, mariadb/) once scripts/windows-toolchain has made it.
windows_toolchain_dir() { echo "$(windows_cache)/mingw64"; }
windows_toolchain_ready() { [ -f "$(windows_toolchain_dir)/.complete" ]; }

# Wine's 64-bit loader: Debian's wine64 keeps it in its library folder, off the PATH.
windows_wine() {
    local candidate
    for candidate in "$(command -v wine64 2>/dev/null)" /usr/lib/wine/wine64; do
        [ -n "$candidate" ] && [ -x "$candidate" ] && { echo "$candidate"; return 0; }
    done
    return 1
}

# Configures a cross build: windows_configure BUILD_DIR ON|OFF (the test suites). -O2, as the Linux
# build: GCC 12 at -O3 warns falsely (-Wrestrict) inside its own string operations.
windows_configure() {
    local build=$1 tests=$2 toolchain
    toolchain=$(windows_toolchain_dir)
    . "$root/scripts/lib/compiler-cache.sh"
    [ -f "$build/CMakeCache.txt" ] && return 0
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain/toolchain.cmake" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_PREFIX_PATH="$toolchain/qt6;$toolchain/mariadb" \
        -DCONVERSOR_BUILD_TESTS="$tests" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$(windows_wine || echo wine64)"
}

# The folders Wine finds the DLLs in when the programs run from a build folder.
windows_dll_path() {
    local toolchain gcc
    toolchain=$(windows_toolchain_dir)
    gcc=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
    echo "$toolchain/qt6/bin;$toolchain/mariadb/lib/mariadb;$gcc;/usr/x86_64-w64-mingw32/lib"
}
