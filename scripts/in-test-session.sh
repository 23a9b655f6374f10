#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked keyring, as
# the tests of secure storage and notifications expect. Use under dbus-run-session.
set -euo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "in-test-session.sh: no D-Bus session; run it under dbus-run-session" >&2
  exit 1
fi
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/quorin-runtime.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"

if command -v gnome-keyring-daemon >/dev/null; then
  # The keyring's files go to a throw-away home, never to the user's own.
  keyring_home="$(mktemp -d /tmp/quorin-keyring.XXXXXX)"
  trap 'rm -rf "$keyring_home"' EXIT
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
"$@"
