#!/bin/sh
# Starts a shell in the folder of the selected item (the item itself when it is a folder).
path=$1
if [ -d "$path" ]; then
    folder=$path
else
    folder=$(dirname -- "$path")
fi
cd -- "$folder" || exit 1
printf 'In %s\n' "$folder"
exec "${SHELL:-/bin/sh}" -i
