#!/usr/bin/env bash
# The logic folders speak only to platform interfaces: no toolkit or Linux header may appear there.
set -u
root=${1:-.}
bad=$(grep -rnE '#include *<(gtk|glib|gio|cairo|pango|xcb|X11|dbus|linux|sys/|unistd|fcntl|dlfcn)' \
  "$root/app" "$root/sampling" "$root/hud" "$root/panel" 2>/dev/null | grep -v '/main.cpp:')
if [ -n "$bad" ]; then
  echo "toolkit or system headers in logic folders:"
  echo "$bad"
  exit 1
fi
echo "layering ok"
