#!/usr/bin/env bash
# Fails (exit 1) when a library returns a result as a bare number: results
# are the names of the library's code tables, so that one code space holds
# and a missed translation shows. A folder joins by a line in FOLDERS (its
# own files only, not its subfolders, which are libraries of their own);
# EXEMPT names the files that are code tables themselves. `return 0;` is
# allowed (success and "go on" alike).
# The folders of RANGE_FOLDERS (with their subfolders), whose small codes
# (-1, -4, ...) are still plain, may hold no bare code of the SDK's ranges:
# no "return -2xx" to "return -6xx"; those are named in base/ErrorCodes.h.
set -euo pipefail
cd "$(dirname "$0")/.."

FOLDERS=(
  netclient
  player
)
EXEMPT=(
  netclient/DevlinkApi.h
  netclient/DevlinkTypes.h
  player/PlayResult.h
)

RANGE_FOLDERS=(
  base
  protocol
  searcher
)
RANGE_EXEMPT='^base/ErrorCodes\.h:'

status=0
specs=()
for folder in "${RANGE_FOLDERS[@]}"; do specs+=("$folder/*.cpp" "$folder/*.h"); done
if git grep -nE '\breturn[[:space:]]+\(?-[2-6][0-9]{2}\b' -- "${specs[@]}" | grep -vE "$RANGE_EXEMPT"; then
  status=1
fi
for folder in "${FOLDERS[@]}"; do
  for file in "$folder"/*.cpp "$folder"/*.h; do
    [ -e "$file" ] || continue
    skip=0
    for exempt in "${EXEMPT[@]}"; do [ "$file" = "$exempt" ] && skip=1; done
    [ "$skip" = 1 ] && continue
    # return 5; return -1; return (102); return int(1); return uint32_t(7);
    if grep -nE '\breturn[[:space:]]+(\(|[A-Za-z_0-9]+\()?[[:space:]]*-?[0-9]+[uUlL]*[[:space:]]*\)?[[:space:]]*;' "$file" |
         grep -vE '\breturn[[:space:]]+0[[:space:]]*;' | sed "s|^|$file:|"; then
      status=1
    fi
  done
done
if [ "$status" != 0 ]; then
  echo "check_codes: bare numeric results above; return a name of the library's code tables"
  exit 1
fi
echo "check_codes: every result is named"
