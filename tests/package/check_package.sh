#!/usr/bin/env bash
# The Debian package as scripts/package makes it, checked three ways (one CTest test each):
#   check_package.sh build TOP WORK   clones the commit twice, into two scratch directories of
#                                     different depth under WORK, and packages each clone
#   check_package.sh same WORK        the two packages are the same bytes
#   check_package.sh lintian WORK     Debian's checker, in a scratch TMPDIR of its own, finds no
#                                     error and no warning
#   check_package.sh contents WORK    the package holds the bash completion and the score syntax
#   check_package.sh demo WORK        scripts/demo of the second clone (its release build is the
#                                     one the package came from) removes its scratch copy when
#                                     the jukebox ends, and keeps it with --keep
# Exit status 77 is a skip, with the reason on stdout.
set -euo pipefail
# Said as a GoogleTest skip is, so that scripts/test lists the reason with the others.
skip() {
    echo "tests/package/check_package.sh: Skipped"
    echo "$*"
    exit 77
}

case "${1:-}" in
build)
    top=$2 work=$3
    rm -rf "$work"
    mkdir -p "$work"
    if ! git -C "$top" rev-parse --verify -q HEAD >/dev/null 2>&1; then
        # No commit to clone: the sources as they are, packaged once.
        echo "not a git checkout: packaging the sources once, the comparison will skip"
        "$top/scripts/package" "$work/first/build" | tail -n 1 >"$work/first.path"
        exit 0
    fi
    if [ -n "$(git -C "$top" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
        echo "note: the checkout has changes not committed; the packages are of HEAD"
    fi
    for clone in "$work/first/jukebox" "$work/second/a/deeper/place/jukebox"; do
        git clone -q --depth 1 --no-tags "file://$top" "$clone"
    done
    "$work/first/jukebox/scripts/package" "$work/first/build" | tail -n 1 >"$work/first.path"
    "$work/second/a/deeper/place/jukebox/scripts/package" | tail -n 1 >"$work/second.path"
    ;;
same)
    work=$2
    [ -f "$work/second.path" ] || skip "the sources are not a git checkout, so there is no commit to build twice"
    first=$(cat "$work/first.path") second=$(cat "$work/second.path")
    if cmp -s "$first" "$second"; then
        echo "the same package: $(sha256sum "$first" | cut -d' ' -f1)"
        exit 0
    fi
    echo "the two packages differ:"
    cmp "$first" "$second" || true
    diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") || true
    for member in control.tar.xz data.tar.xz; do
        ar p "$first" "$member" | sha256sum | sed "s|-|$member, first|"
        ar p "$second" "$member" | sha256sum | sed "s|-|$member, second|"
    done
    exit 1
    ;;
lintian)
    work=$2
    command -v lintian >/dev/null || skip "lintian is not installed (scripts/setup installs it where Debian's mirror can be reached)"
    package=$(cat "$work/first.path")
    # A scratch TMPDIR of its own, so that what lintian leaves there is gone with it.
    scratch=$(mktemp -d "$work/lintian-tmp.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    # Informational and pedantic notes are shown; an error or a warning fails.
    report=$(TMPDIR=$scratch lintian --pedantic --display-info --display-experimental --tag-display-limit 0 "$package" 2>&1 |
        grep -v '^running with root privileges' || true)
    [ -z "$report" ] || printf '%s\n' "$report"
    if grep -q '^[EW]: ' <<<"$report"; then
        echo "lintian finds errors or warnings in $package"
        exit 1
    fi
    echo "lintian: no error and no warning for $package"
    ;;
contents)
    work=$2
    package=$(cat "$work/first.path")
    listing=$(dpkg-deb -c "$package" | awk '{ print $NF }')
    missing=()
    for path in ./usr/share/bash-completion/completions/playcmf \
        ./usr/share/bash-completion/completions/cmfcompose \
        ./usr/share/bash-completion/completions/jukebox \
        ./usr/share/doc/jukebox/score-syntax.md.gz; do
        grep -qxF "$path" <<<"$listing" || missing+=("$path")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "the package lacks ${missing[*]}"
        exit 1
    fi
    # The page points to the score syntax where the package puts it.
    dpkg-deb --fsys-tarfile "$package" | tar -xOf - ./usr/share/man/man1/cmfcompose.1.gz | gzip -dc |
        grep -qF '/usr/share/doc/jukebox/score\-syntax.md.gz' || {
        echo "cmfcompose(1) does not name /usr/share/doc/jukebox/score-syntax.md.gz"
        exit 1
    }
    echo "the package holds the bash completion of the three programs and the score syntax"
    ;;
demo)
    work=$2
    [ -f "$work/second.path" ] || skip "the sources are not a git checkout, so there is no clone to run the demo from"
    demo="$work/second/a/deeper/place/jukebox/scripts/demo"
    scratch="$work/demo-tmp"
    rm -rf "$scratch"
    mkdir -p "$scratch"
    # No terminal and no input: the jukebox ends at once, as at its normal end.
    TMPDIR=$scratch SDL_AUDIODRIVER=dummy "$demo" </dev/null >"$work/demo.out" 2>&1 || {
        cat "$work/demo.out"
        echo "scripts/demo failed"
        exit 1
    }
    if [ -n "$(ls -A "$scratch")" ]; then
        cat "$work/demo.out"
        echo "scripts/demo left its scratch copy behind: $(ls -A "$scratch")"
        exit 1
    fi
    TMPDIR=$scratch SDL_AUDIODRIVER=dummy "$demo" --keep </dev/null >"$work/demo.out" 2>&1
    kept=$(sed -n 's/^demo: the scratch directory is kept: //p' "$work/demo.out")
    if [ -z "$kept" ] || [ ! -f "$kept/CLASSICS.ZIP" ] || [ "$(dirname "$kept")" != "$scratch" ]; then
        cat "$work/demo.out"
        echo "scripts/demo --keep did not keep and name its scratch copy"
        exit 1
    fi
    # A directory that is not there is told in one line before anything is set up or built.
    status=0
    "$demo" "$work/no-such-directory" </dev/null >"$work/demo.out" 2>&1 || status=$?
    if [ "$status" != 1 ] || [ "$(cat "$work/demo.out")" != "demo: there is no directory $work/no-such-directory" ]; then
        cat "$work/demo.out"
        echo "scripts/demo on a missing directory gave status $status and not its one line"
        exit 1
    fi
    echo "scripts/demo removes its scratch copy, and keeps it with --keep: $(ls "$kept" | tr '\n' ' ')"
    ;;
*)
    echo "usage: check_package.sh build TOP WORK | same WORK | lintian WORK | contents WORK | demo WORK" >&2
    exit 2
    ;;
esac
