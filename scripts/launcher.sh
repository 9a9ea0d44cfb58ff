# Sourced by the build scripts: the compiler cache as CMake's compiler launcher, where one is
# installed and not switched off with CCACHE_DISABLE. A rebuild after a small change is quick
# through it; without it the build precompiles the common headers instead
# (cmake/Precompiled.cmake).
launcher=()
if command -v ccache >/dev/null && [ -z "${CCACHE_DISABLE:-}" ]; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
