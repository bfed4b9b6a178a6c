# Shared by the Windows scripts: the cross compilers, wine, and a wine prefix
# of the run's own in which the program's windows can be shown.
windows_packages=(g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 xvfb xauth googletest fonts-ipafont-gothic
                  netpbm)

# Starts a virtual display, a fresh wine prefix and a wine server that stays
# until the script ends. Windows show on a virtual desktop of wine's (no
# window manager needed), Japanese text in Tahoma comes from IPAPGothic, as
# Windows' own font linking would give it, and a name starting with a dot
# does not make a file hidden, as on Windows: set-up of this machine, not of
# the program.
start_wine() {
  export WINEPREFIX
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/ptconv-wine-XXXXXX")
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ -z "${DISPLAY:-}" ]; then
    local display=:$((100 + RANDOM % 800))
    Xvfb "$display" -screen 0 1024x768x24 -dpi 96 -nolisten tcp > /dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=$display
  fi
  wineserver -p
  trap stop_wine EXIT
  # wineboot's services inherit its pipes: without the redirection, a caller
  # that reads them would wait for ever.
  wine wineboot -i < /dev/null > /dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f < /dev/null > /dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f < /dev/null > /dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Tahoma /d IPAPGothic /f < /dev/null > /dev/null 2>&1
  wine reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f < /dev/null > /dev/null 2>&1
}

stop_wine() {
  wineserver -k 2> /dev/null || true
  wineserver -w 2> /dev/null || true
  [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$WINEPREFIX"
}
