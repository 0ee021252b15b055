# Shared by the scripts that configure a build: compile through ccache when it is there. The paths are
# made relative to the folder that holds the checkout, so a fresh clone elsewhere (CI's) and the
# developer's own tree share the compilations the machine has kept. Source it; it only exports.
if command -v ccache >/dev/null 2>&1; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache
    export CCACHE_BASEDIR="$(dirname "$root")"
    export CCACHE_NOHASHDIR=1
fi
