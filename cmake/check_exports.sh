#!/bin/sh
# Compares the dynamic symbols a library defines with the names it is meant to export.
# usage: check_exports.sh library.so exports.txt
lib=$1; list=$2
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
nm -D --defined-only "$lib" | awk '{print $3}' \
  | grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' | sort -u > "$tmp/actual"
grep -v -E '^[[:space:]]*(#|$)' "$list" | sort -u > "$tmp/expected"
status=0
extra=$(comm -23 "$tmp/actual" "$tmp/expected")
missing=$(comm -13 "$tmp/actual" "$tmp/expected")
if [ -n "$extra" ]; then echo "visible but not listed in $list:"; echo "$extra"; status=1; fi
if [ -n "$missing" ]; then echo "listed in $list but not defined:"; echo "$missing"; status=1; fi
[ $status -eq 0 ] && echo "exports of $(basename "$lib") match $(wc -l < "$tmp/expected") names"
exit $status
