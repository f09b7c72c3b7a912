#!/usr/bin/env bash
# Runs a test program as a desktop of another language starts it: the locale
# named in LC_ALL and LANG (which the C library, Qt and fontconfig all read).
# Debian ships only C and C.UTF-8 compiled; a locale that is not installed is
# compiled from the sources of the package `locales` into the given folder
# (the test's own), which the C library takes through LOCPATH.
#   run_in_locale.sh zh_TW.UTF-8 <folder> <program> [arguments]
set -euo pipefail
name=$1
folder=$2
shift 2
unset FC_LANG LANGUAGE
loadable() { [ "$(LC_ALL=$name locale charmap 2>/dev/null)" = "UTF-8" ]; }
if ! loadable; then
    mkdir -p "$folder"
    # localedef warns about (and exits 1 for) harmless details of the source;
    # what counts is whether the locale loads afterwards.
    localedef -i "${name%%.*}" -f UTF-8 "$folder/$name" >/dev/null 2>&1 || true
    export LOCPATH="$folder"
    loadable || { echo "$name is not installed and localedef cannot make it"; exit 1; }
fi
export LC_ALL=$name LANG=$name
exec "$@"
