# Sourced by scripts/demo.sh and scripts/package.sh.
# build_with_progress DIR [cmake --build arguments...]: builds in DIR and shows the compiler's
# progress lines as they come ("[ 42%] Building ..."), so that a build of minutes shows that it
# moves; the whole output goes to DIR/build.log. A failed build shows the end of that log and
# returns its status.
build_with_progress() {
    local dir=$1 status
    shift
    mkdir -p "$dir"
    set +e
    cmake --build "$dir" "$@" 2>&1 | tee "$dir/build.log" | grep --line-buffered -E '^\[ *[0-9]+(%|/[0-9]+)\]'
    status=${PIPESTATUS[0]}
    set -e
    if [ "$status" != 0 ]; then
        echo "The build failed; the end of $dir/build.log:"
        tail -n 30 "$dir/build.log"
    fi
    return "$status"
}
