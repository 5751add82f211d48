# Sourced by scripts/test.sh and scripts/tsan.sh: when ccache is present (and
# SUITE_NO_CCACHE is unset), sets up its environment and fills CCACHE_ARGS
# with the CMake arguments that compile through it; otherwise CCACHE_ARGS is
# empty. Expects ROOT, the checkout's folder.
#
# What carries between checkouts in different folders: the libraries' objects
# (most of the build's compile time but for the test programs) and every
# source that includes no precompiled header. The test programs' objects hit
# only in the folder that made them: each includes the precompiled GoogleTest
# header, whose bytes hold the absolute paths and times of its inputs, and
# ccache hashes those bytes.
CCACHE_ARGS=()
if command -v ccache >/dev/null 2>&1 && [ -z "${SUITE_NO_CCACHE:-}" ]; then
  # Paths under the checkout are hashed relative to it; the working folder
  # (the build folder, also under it) is left out of the hash although the
  # objects carry debug information.
  export CCACHE_BASEDIR=$ROOT
  export CCACHE_NOHASHDIR=1
  # The test programs include precompiled headers: ccache caches them only
  # when told not to hash what a header's time stamps and defines change.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  # The batched library sources include each source by its absolute path, so
  # __FILE__ and the debug information would name the checkout's folder: the
  # prefix map takes it off (ccache leaves the map itself out of the hash).
  CCACHE_ARGS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
    "-DCMAKE_C_FLAGS=-ffile-prefix-map=$ROOT/=" "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$ROOT/=")
fi
