# Sourced by the scripts that need a display and a sound server: starts Xvfb and a user-mode
# PulseAudio with a null sink inside a temporary folder, and stops both on exit.
# Sets DISPLAY, PULSE_SERVER and HEADLESS_DIR. HEADLESS_SCREEN sets the screen's size
# (default 1280x800x24); HEADLESS_WM names a window manager to run on it (none by default).

HEADLESS_DIR=$(mktemp -d /tmp/toviread-headless.XXXXXX)

headless_stop() {
  if [[ -n "${PULSE_SERVER:-}" ]]; then
    pactl exit >/dev/null 2>&1 || true
  fi
  if [[ -n "${HEADLESS_WM_PID:-}" ]]; then
    kill "$HEADLESS_WM_PID" 2>/dev/null || true
    wait "$HEADLESS_WM_PID" 2>/dev/null || true
  fi
  if [[ -n "${HEADLESS_XVFB_PID:-}" ]]; then
    kill "$HEADLESS_XVFB_PID" 2>/dev/null || true
    wait "$HEADLESS_XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$HEADLESS_DIR"
}

headless_start() {
  # Xvfb picks a free display itself and writes its number once it accepts clients, so two
  # runs started at the same moment never share one. Without -noreset it resets whenever its
  # last client leaves, and a test starting in that moment cannot connect.
  local fd
  exec {fd}>"$HEADLESS_DIR/display"
  Xvfb -displayfd "$fd" -screen 0 "${HEADLESS_SCREEN:-1280x800x24}" -nolisten tcp -noreset >"$HEADLESS_DIR/xvfb.log" 2>&1 &
  HEADLESS_XVFB_PID=$!
  exec {fd}>&-
  for _ in $(seq 100); do
    [[ -s "$HEADLESS_DIR/display" ]] && break
    sleep 0.1
  done
  if [[ ! -s "$HEADLESS_DIR/display" ]]; then
    echo "headless: Xvfb did not start:" >&2
    cat "$HEADLESS_DIR/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(tr -d '[:space:]' <"$HEADLESS_DIR/display")"

  if [[ -n "${HEADLESS_WM:-}" ]]; then
    "$HEADLESS_WM" >"$HEADLESS_DIR/wm.log" 2>&1 &
    HEADLESS_WM_PID=$!
    # A window manager announces itself on the root window once it manages the screen.
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      sleep 0.1
    done
  fi

  mkdir -p "$HEADLESS_DIR/home" "$HEADLESS_DIR/run"
  chmod 700 "$HEADLESS_DIR/run"
  if HOME="$HEADLESS_DIR/home" XDG_RUNTIME_DIR="$HEADLESS_DIR/run" \
      pulseaudio -D --exit-idle-time=-1 -n \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$HEADLESS_DIR/native" \
        --load="module-null-sink sink_name=null" \
        --load=module-always-sink >"$HEADLESS_DIR/pulse.log" 2>&1; then
    export PULSE_SERVER="unix:$HEADLESS_DIR/native"
    for _ in $(seq 50); do
      pactl info >/dev/null 2>&1 && break
      sleep 0.1
    done
  else
    echo "headless: PulseAudio did not start; sound tests will fail" >&2
  fi
  export QTWEBENGINE_DISABLE_SANDBOX=1
  export QT_MEDIA_BACKEND=${QT_MEDIA_BACKEND:-gstreamer}
}

trap headless_stop EXIT
headless_start
