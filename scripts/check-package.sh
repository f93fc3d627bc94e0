#!/usr/bin/env bash
# Builds the Debian package (a release build in build-package/, installed under /usr) and checks
# it the way the distribution's own tools would: lintian, the AppStream and desktop entry
# validators, the list of files the package must hold, and the packaged program itself, run from
# a scratch copy of the package with a fresh home folder. Leaves storvane_VERSION_ARCH.deb at the
# top of the source tree.
#   scripts/check-package.sh [BUILD_DIR]
# Needs: dpkg-dev, lintian, appstream, desktop-file-utils, librsvg2-bin, sox, file
# (scripts/install-deps.sh --package installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
jobs=${STORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}
for tool in cpack dpkg-shlibdeps lintian appstreamcli desktop-file-validate rsvg-convert sox file; do
    command -v "$tool" >/dev/null \
        || { echo "check-package: $tool is missing (scripts/install-deps.sh --package)" >&2; exit 1; }
done

failures=0
fail() { echo "check-package: FAIL: $*" >&2; failures=$((failures + 1)); }
step() { echo "== $*"; }

step "release build in $build"
generator=()
[ -f "$build/CMakeCache.txt" ] || ! command -v ninja >/dev/null || generator=(-G Ninja)
# Debian's hardening flags, all of them (stack protector, fortified functions, read-only
# relocations bound at start), and its way of stripping the program.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DSTORVANE_TESTS=OFF -DSTORVANE_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" \
    -DCMAKE_STRIP="$PWD/cmake/debian/strip.sh" >/dev/null
cmake --build "$build" -j "$jobs"

step "package"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
deb_name="storvane_${version}_${arch}.deb"
rm -f "$build/$deb_name"
(cd "$build" && cpack -G DEB >/dev/null)
[ -f "$build/$deb_name" ] || { echo "check-package: cpack made no $deb_name" >&2; exit 1; }
cp "$build/$deb_name" .
deb="$PWD/$deb_name"
dpkg-deb --info "$deb" control
echo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
dpkg-deb -x "$deb" "$root"

step "control fields"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = storvane ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
depends=$(field Depends)
# From the binary and the modules it loads on first use (dpkg-shlibdeps reads both), and the
# data the program opens by path.
for needed in libc6 libqt6widgets6 libqt6svg6 libespeak-ng1 libfluidsynth3 libflite1 libavcodec \
    libsndfile1 libsdl2 libasound2 espeak-ng-data timgm6mb-soundfont; do
    [[ "$depends" == *"$needed"* ]] || fail "Depends does not name $needed"
done

step "lintian"
# Two notes that do not apply, left out:
# - package-contains-documentation-outside-usr-share-doc: the help pages and the animation list
#   are data the program itself opens (the Help window, the animation picker) from its own
#   folder, not documents for the reader of /usr/share/doc.
# - spelling-error-in-binary: the optimiser stores the message text " is not installed." in
#   pieces, and lintian reads the piece " is not installe" as a misspelling.
lintian --fail-on error,warning --display-info --pedantic \
    --suppress-tags package-contains-documentation-outside-usr-share-doc,spelling-error-in-binary \
    "$deb" || fail "lintian reports errors or warnings"

step "contents"
required=(
    usr/bin/storvane
    "usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/storvane/libstorvane-ffmpeg.so"
    "usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/storvane/libstorvane-fluidsynth.so"
    "usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/storvane/libstorvane-flite.so"
    "usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/storvane/libstorvane-sdl.so"
    usr/share/storvane/animations.txt
    usr/share/storvane/characters/bramble.vpc
    usr/share/storvane/characters/tinker.vpc
    usr/share/storvane/help/script.html
    usr/share/storvane/stories/welcome.vpz
    usr/share/storvane/stories/two-friends.vpz
    usr/share/storvane/stories/scales.vpz
    usr/share/storvane/stories/musicbox.mid
    usr/share/applications/org.vellopal.storvane.desktop
    usr/share/metainfo/org.vellopal.storvane.metainfo.xml
    usr/share/mime/packages/storvane.xml
    usr/share/icons/hicolor/scalable/apps/storvane.svg
    usr/share/man/man1/storvane.1.gz
    usr/share/doc/storvane/copyright
    usr/share/doc/storvane/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
    required+=("usr/share/icons/hicolor/${size}x${size}/apps/storvane.png")
done
for path in "${required[@]}"; do
    [ -f "$root/$path" ] || fail "the package has no /$path"
done
for size in 16 48 256; do
    got=$(file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/storvane.png")
    [[ "$got" == "PNG image data, $size x $size,"* ]] || fail "the ${size}px icon is $got"
done
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "the package installs outside /usr: $outside"
stray=$(cd "$root" && find . -name '*.py' -o -name '*.in' -o -name 'CMakeLists.txt')
[ -z "$stray" ] || fail "the package holds build files: $stray"
echo "$(cd "$root" && find . -type f | wc -l) files"

step "metainfo and desktop entry"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.vellopal.storvane.metainfo.xml" \
    || fail "appstreamcli rejects the metainfo"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli rejects the installed tree"
desktop-file-validate "$root/usr/share/applications/org.vellopal.storvane.desktop" \
    || fail "desktop-file-validate rejects the desktop entry"
metainfo_version=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' \
    "$root/usr/share/metainfo/org.vellopal.storvane.metainfo.xml" | head -n 1)
[ "$metainfo_version" = "$version" ] || fail "the metainfo's newest release is $metainfo_version"
changelog_version=$(zcat "$root/usr/share/doc/storvane/changelog.gz" | sed -n '1s/^storvane (\(.*\)).*/\1/p')
[ "$changelog_version" = "$version" ] || fail "the change log's newest entry is $changelog_version"

step "the packaged program, in a scratch folder with a fresh home"
home="$work/home"
mkdir -p "$home"
# Nothing from the caller's environment: the user's own settings and characters stay untouched.
# extra_env: more settings for the next runs (the dynamic loader's log).
extra_env=()
run() {
    env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 SDL_AUDIODRIVER=dummy \
        QT_QPA_PLATFORM=offscreen "${extra_env[@]}" "$root/usr/bin/storvane" "$@"
}
data="$root/usr/share/storvane"

got=$(run --version) || fail "--version exits with $?"
[ "$got" = "storvane (Vellopal Storvane) $version" ] || fail "--version prints \"$got\""
echo "$got"

listing=$(run --list-characters) || fail "--list-characters exits with $?"
echo "$listing"
grep -qx "$home/.local/share/storvane/characters/" <<<"$listing" \
    || fail "--list-characters does not show the user's folder under the fresh home"
grep -qx "$data/characters/" <<<"$listing" \
    || fail "--list-characters does not show the package's characters folder"
for name in bramble tinker; do
    grep -qP "^  $name\t[0-9]+ animations$" <<<"$listing" || fail "--list-characters: $name is missing or broken"
done

story="$data/stories/two-friends.vpz"
trace=$(run --trace "$story") || fail "--trace exits with $?"
grep -q "\"op\":\"load\",\"id\":\"[^\"]*\",\"path\":\"$data/characters/bramble.vpc\"" <<<"$trace" \
    || fail "--trace does not load Bramble from the package's characters folder"

voices=$(run --list-voices) || fail "--list-voices exits with $?"
grep -q "Flite Sally" <<<"$voices" || fail "--list-voices shows no Flite voice (its module is not found)"

wav="$work/two-friends.wav"
status=0
extra_env=(LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loader")
run --wav "$wav" "$story" 2>"$work/wav.err" || status=$?
extra_env=()
[ "$status" -eq 0 ] || { cat "$work/wav.err" >&2; fail "--wav exits with $status"; }
# The story plays a MIDI song: the music module is found beside the program and loads FluidSynth.
cat "$work"/loader.* 2>/dev/null | grep -q "file=libfluidsynth" \
    || fail "--wav of a story with music did not load FluidSynth (is its module installed?)"
if [ -f "$wav" ]; then
    format="$(sox --info -r "$wav") $(sox --info -c "$wav") $(sox --info -b "$wav")"
    [ "$format" = "44100 2 16" ] || fail "the WAV is rate, channels, bits = $format"
    seconds=$(sox --info -D "$wav")
    rms=$(sox "$wav" -n stat 2>&1 | sed -n 's/^RMS *amplitude: *//p')
    echo "WAV: $seconds s, RMS amplitude $rms"
    awk -v s="$seconds" 'BEGIN { exit !(s > 5) }' || fail "the WAV lasts only $seconds s"
    awk -v r="$rms" 'BEGIN { exit !(r > 0.01) }' || fail "the WAV is silent (RMS $rms)"
else
    fail "--wav wrote no file"
fi
[ -d "$home/.local/share/storvane" ] || fail "no settings folder under the fresh home"
[ "$(ls "$root/usr/bin")" = storvane ] || fail "the program wrote beside itself: $(ls "$root/usr/bin")"

if [ "$failures" -ne 0 ]; then
    echo "check-package: $failures check(s) failed" >&2
    exit 1
fi
echo "check-package: $deb_name is good ($(du -h "$deb" | cut -f1))"
