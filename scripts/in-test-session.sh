#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked keyring, as
# the tests of secure storage and notifications expect. Use under dbus-run-session.
set -euo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "in-test-session.sh: no D-Bus session; run it under dbus-run-session" >&2
  exit 1
fi
# Everything this script makes for the session goes when it ends.
cleanup() {
  [ -n "${dunst_pid:-}" ] && kill "$dunst_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "${notify_dir:-}" "${keyring_home:-}" "${runtime_dir:-}"
}
trap cleanup EXIT
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  runtime_dir="$(mktemp -d /tmp/quorin-runtime.XXXXXX)"
  export XDG_RUNTIME_DIR="$runtime_dir"
fi
chmod 700 "$XDG_RUNTIME_DIR"
# Qt Multimedia plays and records through GStreamer, as the client does.
export QT_MEDIA_BACKEND=gstreamer
# The leak check of a sanitizer build knows the system libraries' own leaks,
# for every program of the session (test programs and the clients they start).
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")" && pwd)/lsan-suppressions.txt}"

if command -v gnome-keyring-daemon >/dev/null; then
  # The keyring's files go to a throw-away home, never to the user's own.
  keyring_home="$(mktemp -d /tmp/quorin-keyring.XXXXXX)"
  export XDG_DATA_HOME="$keyring_home"
  # --unlock reads the password on stdin, creates the login keyring with it
  # and leaves it unlocked, without any prompt.
  eval "$(printf 'velmora-test' | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  # The daemon takes its bus name a moment after it answers. Anything that asks
  # for the secrets service before then makes the bus start a second daemon,
  # one without the password, so wait for the name first.
  for attempt in $(seq 1 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
    sleep 0.1
  done
  # Prove the keyring is usable before the tests rely on it.
  printf 'probe' | secret-tool store --label=velmora-probe velmora probe
  if [ "$(secret-tool lookup velmora probe)" != "probe" ]; then
    echo "in-test-session.sh: the test keyring is not usable" >&2
    exit 1
  fi
  secret-tool clear velmora probe
fi
if command -v dunst >/dev/null && command -v Xvfb >/dev/null; then
  # A real notification server for the notification tests: dunst on a private
  # X display, seen only by dunst, so the other tests keep running without a
  # display. It writes each notification it shows to a log, and its context
  # menu (the way a user picks a notification's button) chooses the entry that
  # the test wrote to a file.
  notify_dir="$(mktemp -d /tmp/quorin-notify.XXXXXX)"
  # Xvfb picks a free display and writes its number to the file.
  Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$notify_dir/display" >"$notify_dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for attempt in $(seq 1 100); do
    [ -s "$notify_dir/display" ] && break
    sleep 0.1
  done
  notify_display="$(head -n 1 "$notify_dir/display" 2>/dev/null || true)"
  cat >"$notify_dir/record.sh" <<'SCRIPT'
#!/bin/sh
# One record per notification shown: fields apart by US, records by RS.
printf '%s\037%s\037%s\037%s\037%s\037%s\037%s\036' "$DUNST_ID" "$DUNST_APP_NAME" "$DUNST_SUMMARY" \
  "$DUNST_BODY" "$DUNST_URGENCY" "$DUNST_CATEGORY" "$DUNST_ICON_PATH" >>"$QUORIN_NOTIFY_DIR/shown"
SCRIPT
  cat >"$notify_dir/menu.sh" <<'SCRIPT'
#!/bin/sh
# The context menu: keeps what dunst offered, answers the line that holds the chosen text.
cat >"$QUORIN_NOTIFY_DIR/menu"
grep -F -- "$(cat "$QUORIN_NOTIFY_DIR/choice" 2>/dev/null)" "$QUORIN_NOTIFY_DIR/menu" | head -n 1
SCRIPT
  chmod 700 "$notify_dir/record.sh" "$notify_dir/menu.sh"
  cat >"$notify_dir/dunstrc" <<CONFIG
[global]
    dmenu = $notify_dir/menu.sh
    show_indicators = false
    stack_duplicates = false
[record]
    summary = "*"
    script = $notify_dir/record.sh
CONFIG
  if [ -n "${notify_display:-}" ]; then
    # The tests find the server's records here; without it they are skipped.
    export QUORIN_NOTIFY_DIR="$notify_dir"
    DISPLAY=":$notify_display" dunst -config "$notify_dir/dunstrc" >"$notify_dir/dunst.log" 2>&1 &
    dunst_pid=$!
    for attempt in $(seq 1 100); do
      dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null | grep -q 'boolean true' && break
      sleep 0.1
    done
  else
    echo "in-test-session.sh: Xvfb did not start; no notification server" >&2
  fi
fi
"$@"
