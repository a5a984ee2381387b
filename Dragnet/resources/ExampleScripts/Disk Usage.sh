#!/bin/sh
# Shows how much disk space the selected item takes; for a folder, also each item inside it,
# largest first.
path=$1
du -sh -- "$path"
if [ -d "$path" ]; then
    echo
    du -h -d 1 -- "$path" 2>/dev/null | sort -h -r | head -n 25
fi
