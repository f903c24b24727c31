#!/usr/bin/env bash
# Builds the Debian package from an optimised build of the program alone, and checks it: the
# files a desktop needs are in it, its dependencies were found, and the program it installs
# starts. Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target qora -j "$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/qora_*.deb | head -n 1)

fail() { echo "check-package: $*" >&2; exit 1; }

contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/qora \
            ./usr/share/applications/org.example.qora.desktop \
            ./usr/share/metainfo/org.example.qora.metainfo.xml \
            ./usr/share/mime/packages/org.example.qora.xml \
            ./usr/share/icons/hicolor/scalable/apps/org.example.qora.svg \
            ./usr/share/icons/hicolor/48x48/apps/org.example.qora.png \
            ./usr/share/icons/hicolor/256x256/apps/org.example.qora.png \
            ./usr/share/doc/qora/user-guide.md \
            ./usr/share/doc/qora/examples/berkeley.txt; do
  grep -q " $path\$" <<<"$contents" || fail "$deb lacks $path"
done

depends=$(dpkg-deb --field "$deb" Depends)
for dependency in libqt6widgets6 libqt6gui6 libstdc++6; do
  grep -q "$dependency" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/org.example.qora.desktop"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/org.example.qora.metainfo.xml" >/dev/null
version=$(QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$root" "$root/usr/bin/qora" --version 2>/dev/null)
expected="qora $(sed -n 's/^project(QORA VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[[ "$version" == "$expected" ]] || fail "the installed program says '$version', not '$expected'"

echo "check-package: $deb holds the program, its desktop entry, icons, metainfo and file type; it starts"
echo "$deb"
