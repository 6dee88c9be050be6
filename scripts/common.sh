# Shared by the scripts: the build folder, the compiler cache and private folders for a run.
# Sourced, not run.

# The build folder as an absolute path (BUILD_DIR may be relative to the project or absolute).
tolvane_build_dir() {
    local dir="${BUILD_DIR:-$1}"
    [[ "$dir" = /* ]] || dir="$PWD/$dir"
    printf '%s\n' "$dir"
}

# Parallel jobs for builds and test runs.
tolvane_jobs() {
    printf '%s\n' "${TOLVANE_JOBS:-$(nproc)}"
}

# The compiler cache finds the same objects in any clone of the project.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true

# Points every folder a run may write (settings, data, caches, runtime, temporary files) at a fresh
# scratch folder that is removed when the script ends, so a run never touches the user's own
# settings, keyring, container or autostart entry. The compiler cache keeps its usual place.
tolvane_private_folders() {
    if [[ -z "${CCACHE_DIR:-}" ]] && command -v ccache >/dev/null; then
        CCACHE_DIR="$(ccache -k cache_dir 2>/dev/null || true)"
        [[ -n "$CCACHE_DIR" ]] && export CCACHE_DIR
    fi
    TOLVANE_SCRATCH="$(mktemp -d)"
    # shellcheck disable=SC2064
    trap "rm -rf '$TOLVANE_SCRATCH'" EXIT
    mkdir -p "$TOLVANE_SCRATCH"/{config,data,cache,runtime,tmp}
    chmod 700 "$TOLVANE_SCRATCH/runtime"
    export XDG_CONFIG_HOME="$TOLVANE_SCRATCH/config" XDG_DATA_HOME="$TOLVANE_SCRATCH/data"
    export XDG_CACHE_HOME="$TOLVANE_SCRATCH/cache" XDG_RUNTIME_DIR="$TOLVANE_SCRATCH/runtime"
    export TMPDIR="$TOLVANE_SCRATCH/tmp"
    unset TOLVANE_CONTAINER_DIR
}
