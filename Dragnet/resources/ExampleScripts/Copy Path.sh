#!/bin/sh
# Puts the path of the selected item on the clipboard (Trawler passes it as the one argument).
path=$1
if [ -n "${WAYLAND_DISPLAY:-}" ] && command -v wl-copy >/dev/null 2>&1; then
    printf '%s' "$path" | wl-copy
elif command -v xclip >/dev/null 2>&1; then
    printf '%s' "$path" | xclip -selection clipboard
elif command -v xsel >/dev/null 2>&1; then
    printf '%s' "$path" | xsel --clipboard --input
else
    echo "No clipboard tool found (wl-copy, xclip or xsel). The path is:"
    printf '%s\n' "$path"
    exit 1
fi
printf 'Copied: %s\n' "$path"
