# Sourced by run.sh and test.sh: the Release tree the README hands a user, configured in one place
# so that the tree CI builds whole is the tree the game is played from.
configure_release_tree() {
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
}
