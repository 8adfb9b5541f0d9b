#!/usr/bin/env bash
# The one list of Debian packages Tandrel needs to build and test.
# Idempotent: installs only what is missing.
set -euo pipefail

BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache libicu-dev
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webchannel-dev qt6-multimedia-dev
  libqscintilla2-qt6-dev libvterm-dev
  libavcodec-dev libavformat-dev libavdevice-dev libavutil-dev libswscale-dev libswresample-dev
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  libxcb1-dev libxcb-xinput-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-xfixes0-dev
  libxcb-randr0-dev libxcb-shm0-dev libxcb-shape0-dev libxkbcommon-x11-dev libxkbcommon-dev
  libatspi2.0-dev libglib2.0-dev libssl-dev libsodium-dev libyaml-cpp-dev
  libxtst-dev
  # The ICE library under Qt's session management: Tandrel's own handler for a lost session manager.
  libice-dev
  # The sound server's news of microphones coming and going (Qt 6.4 does not pass it on).
  libpulse-dev
  # CommonMark block structure of Markdown files, as GitHub renders them.
  libcmark-gfm-dev libcmark-gfm-extensions-dev
  # HTML5 tokenizing of pinned pages, as a browser reads them.
  libgumbo-dev
  # Archives a skill ships (zip, tar and their compressed forms), read in memory for review.
  libarchive-dev
  # gzip streams checked whole (CRC and length), which libarchive leaves unchecked.
  zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-qpa-plugins libqt6svg6 libgl-dev
)
TEST_PACKAGES=(
  xvfb xauth x11-utils xdotool openbox espeak-ng flite sox git
  pocketsphinx pocketsphinx-testdata at-spi2-core dbus-x11 dbus pulseaudio pulseaudio-utils
  chromium clang libclang-rt-14-dev ffmpeg openssl python3 procps util-linux strace
  x11-xserver-utils zenity xterm python3-tk
  # A compositing manager and an XEmbed system tray, for the click ring and the tray icon.
  xcompmgr trayer
  # A panel whose tray is a StatusNotifierItem host (its systray plugin), where
  # the host draws the tray icon and its menu itself.
  xfce4-panel
  # Debian's other sound server, PipeWire with its PulseAudio protocol server and
  # session manager, for the voice banner and narration on it.
  pipewire pipewire-pulse wireplumber
  # An X session manager (xsm), for logging out during a capture.
  x11-session-utils
  # GTK 3 and GTK 4 windows, scaled with GDK_SCALE, for clicks in a scaled application.
  python3-gi gir1.2-gtk-3.0 gir1.2-gtk-4.0
  desktop-file-utils appstream dpkg-dev lintian
  # A FUSE mount that takes a file's new mode and keeps the old, as FAT and some
  # network mounts do, for the checks that a mode was kept.
  bindfs
  nodejs python3-yaml
  # Colour emoji for the labels that carry them (the timeline's 📝); without an emoji
  # font Qt draws empty boxes. The package recommends it too.
  fonts-noto-color-emoji
  # Real readers the tests compare against: interpreters of the languages whose
  # comments the scanner reads, and Markdown renderers of the documents.
  ruby php-cli cmark-gfm node-markdown-it
  # The tools reverse shells are written with (ncat, socat, OpenBSD netcat), run on
  # loopback to confirm each spelling the scanner raises hands a real shell over.
  ncat socat netcat-openbsd
  # bsdtar, to confirm what an archive a skill ships holds; zip, to make an encrypted one;
  # GNU tar, unzip, zstd and xz, the readers and packers a package's archive is checked against.
  libarchive-tools zip unzip tar zstd xz-utils dash
  # rsync: a package that copies a link as a link is checked against it.
  rsync
  # Wrappers whose option grammars the scanner reads, run for real by its tests.
  parallel numactl busybox systemd bsdutils login
  # A shell parser (bash's grammar, as a syntax tree) for the check that every wait looks at a state.
  shfmt
)
# The reference validator of agent skills (skills-ref) comes from npm, which
# some nodejs builds carry inside and Debian packages apart.
if ! command -v npm >/dev/null 2>&1; then
  TEST_PACKAGES+=(npm)
fi

missing=()
for pkg in "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
