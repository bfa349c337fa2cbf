#!/usr/bin/env bash
# Checks the two rules of the operating system's edge (docs/architecture.md):
#   includes SOURCE_DIR: no file of jukebox/ but main.cpp reaches a POSIX header, directly or
#     through the project's own "..." includes; above system/ only files named posix_* name one
#     (and no other file reaches one through a project header).
#   calls BUILD_DIR: no object file of the programs and libraries outside system/ and posix_*
#     files calls the host's file, descriptor and process calls itself (nm -u).
# Each fault is one line naming the file (and the chain of includes that reaches the header).
set -euo pipefail

# The POSIX and Linux headers: those of the POSIX standard beyond the C library's, and the
# folders of the system's own.
posix_header() {
    case "$1" in
    sys/* | arpa/* | net/* | netinet/* | linux/* | asm/* | asm-generic/* | bits/*) return 0 ;;
    aio.h | dirent.h | dlfcn.h | fcntl.h | fnmatch.h | ftw.h | glob.h | grp.h | iconv.h | \
        langinfo.h | libgen.h | mqueue.h | netdb.h | nl_types.h | poll.h | pthread.h | pty.h | \
        pwd.h | regex.h | sched.h | semaphore.h | signal.h | spawn.h | strings.h | syslog.h | \
        termios.h | unistd.h | utime.h | utmp.h | utmpx.h | wordexp.h) return 0 ;;
    esac
    return 1
}

check_includes() {
    local top=$1
    cd "$top"
    declare -A direct=()  # file -> the POSIX headers it names itself
    declare -A project=() # file -> the project's headers it includes
    local file line header
    while IFS= read -r file; do
        direct[$file]=""
        project[$file]=""
        while IFS= read -r line; do
            if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^>]+)\> ]]; then
                header=${BASH_REMATCH[1]}
                if posix_header "$header"; then direct[$file]+="<$header> "; fi
            elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
                header=${BASH_REMATCH[1]}
                [ -f "$header" ] && project[$file]+="$header "
            fi
        done <"$file"
    done < <(find common system console host jukebox tools -type f \( -name '*.cpp' -o -name '*.h' \) |
        sort)

    # The first POSIX header a file reaches through its project includes, as a chain.
    declare -A reached=()
    reach() {
        local at=$1 chain=$2 next
        [ -n "${visited[$at]:-}" ] && return 1
        visited[$at]=1
        if [ -n "${direct[$at]:-}" ]; then
            found="$chain -> ${direct[$at]%% *}"
            return 0
        fi
        for next in ${project[$at]:-}; do
            if reach "$next" "$chain -> $next"; then return 0; fi
        done
        return 1
    }

    local faults=0 layer base
    for file in "${!direct[@]}"; do
        layer=${file%%/*}
        base=$(basename "$file")
        [ "$layer" = system ] && continue
        # A posix_ file may name POSIX headers itself, and reach them through its own kind.
        [[ $base == posix_* ]] && continue
        if [ -n "${direct[$file]}" ] && ! { [ "$layer" = jukebox ] && [ "$base" = main.cpp ]; }; then
            echo "check-layers: $file names ${direct[$file]}"
            faults=$((faults + 1))
            continue
        fi
        [ "$layer" = jukebox ] && [ "$base" = main.cpp ] && continue
        local header_of_its_own=""
        for next in ${project[$file]}; do
            declare -A visited=()
            found=""
            if reach "$next" "$file -> $next"; then
                header_of_its_own=$found
                break
            fi
        done
        if [ -n "$header_of_its_own" ]; then
            echo "check-layers: $header_of_its_own"
            faults=$((faults + 1))
        fi
    done
    [ "$faults" -eq 0 ] || exit 1
    echo "check-layers: no POSIX header above system/ outside posix_* files and jukebox/main.cpp"
}

# The calls that belong in system/ or a posix_* file, under each name the C library gives them
# (the 64-bit and fortified ones too).
Calls="open open64 openat openat64 __open_2 __open64_2 __openat_2 __openat64_2 close read
    __read_chk write pread pread64 __pread_chk __pread64_chk pwrite pwrite64 fstat fstat64 fstatat
    fstatat64 __fxstat __fxstat64 __fxstatat __fxstatat64 ftruncate ftruncate64 fsync mkdir
    mkdirat rmdir unlink unlinkat rename renameat renameat2 link linkat symlinkat readlinkat
    __readlinkat_chk fdopendir readdir readdir64 chdir fchdir fchmod pipe2 dup dup2 poll
    __poll_chk ioctl socketpair sendmsg recvmsg posix_spawn posix_spawnp execve waitpid kill"

check_calls() {
    local build=$1 object source layer faults=0 checked=0 symbol hits
    declare -A call=()
    for symbol in $Calls; do call[$symbol]=1; done
    while IFS= read -r object; do
        # <layer>/.../CMakeFiles/<target>.dir/<source>.o
        layer=${object#"$build"/}
        layer=${layer%%/*}
        source=${object##*.dir/}
        source=${source%.o}
        [ "$layer" = system ] && continue
        [[ $(basename "$source") == posix_* ]] && continue
        checked=$((checked + 1))
        hits=""
        while IFS= read -r symbol; do
            symbol=${symbol%%@*}
            [ -n "${call[$symbol]:-}" ] && hits+=" $symbol"
        done < <(nm -u "$object" | awk '{print $NF}')
        if [ -n "$hits" ]; then
            echo "check-layers: ${object#"$build"/} calls$hits"
            faults=$((faults + 1))
        fi
    done < <(find "$build"/common "$build"/console "$build"/host "$build"/jukebox "$build"/tools \
        -path '*/CMakeFiles/*.dir/*' -name '*.o' 2>/dev/null | sort)
    if [ "$checked" -eq 0 ]; then
        echo "check-layers: no object files under $build" >&2
        exit 1
    fi
    [ "$faults" -eq 0 ] || exit 1
    echo "check-layers: $checked object files outside system/ and posix_* files make no host call"
}

case "${1:-}" in
includes) check_includes "$2" ;;
calls) check_calls "$2" ;;
*)
    echo "usage: check_layers.sh includes SOURCE_DIR | calls BUILD_DIR" >&2
    exit 2
    ;;
esac
