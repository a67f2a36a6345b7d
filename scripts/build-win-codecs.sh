#!/usr/bin/env bash
# Builds the codec libraries JUCE links (libpng, libjpeg, Ogg, Vorbis, FLAC) and GoogleTest as
# static MinGW-w64 libraries from Debian's own source packages. Debian ships none of them for
# MinGW. The result lands in build-deps/win/prefix and is reused until the sources change.
# Needs the packages scripts/test-windows.sh installs; prints the prefix.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$here/build-deps/win"
prefix="$deps/prefix"
toolchain="$here/cmake/mingw-w64-x86_64.cmake"
jobs="${ZOLT_JOBS:-6}"
packages=(libpng1.6 libjpeg-turbo libogg libvorbis flac)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# apt-get source needs deb-src entries; mirror the binary ones when there are none.
have_deb_src() {
  grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null
}
if ! have_deb_src; then
  src_list=/etc/apt/sources.list.d/zolt-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src_list" >/dev/null
  else
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/zolt-deb-src.list >/dev/null
  fi
  $SUDO apt-get update -qq
fi

# The stamp names the source versions and this script; a match means the prefix is current.
versions=""
for p in "${packages[@]}"; do
  versions+="$p=$(apt-cache showsrc "$p" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1) "
done
stamp_text="$versions googletest=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || true) script=$(cat "$0" "$toolchain" | sha1sum | cut -c1-12)"
if [ -f "$prefix/.stamp" ] && [ "$(cat "$prefix/.stamp")" = "$stamp_text" ]; then
  echo "$prefix"
  exit 0
fi

rm -rf "$deps"
mkdir -p "$deps/src" "$deps/build" "$prefix"

# Fetch and unpack one source package; when the newest version cannot be fetched (a security
# mirror lagging behind its index), take the next one the index lists.
fetch() {
  local pkg="$1" v
  (cd "$deps/src" && apt-get source -qq "$pkg" >/dev/null 2>&1) && return 0
  for v in $(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -Vr | tail -n +2); do
    rm -f "$deps/src/${pkg}"_*
    (cd "$deps/src" && apt-get source -qq "$pkg=$v" >/dev/null 2>&1) && return 0
  done
  echo "build-win-codecs: could not fetch the source of $pkg" >&2
  return 1
}
srcdir() { find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -1; }

for p in "${packages[@]}"; do fetch "$p"; done

# One static CMake build into the prefix.
cm() {
  local name="$1" src="$2"
  shift 2
  cmake -S "$src" -B "$deps/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DZOLT_WIN_DEPS="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -Wno-dev "$@" >"$deps/build/$name.log" 2>&1 \
  && cmake --build "$deps/build/$name" -j"$jobs" --target install >>"$deps/build/$name.log" 2>&1 \
  || { echo "build-win-codecs: $name failed; see $deps/build/$name.log" >&2; tail -20 "$deps/build/$name.log" >&2; exit 1; }
}

# Three independent chains side by side (configuring is mostly serial work), sharing the jobs.
jobs=$(( jobs / 3 > 1 ? jobs / 3 : 2 ))
(
  cm ogg "$(srcdir libogg)" -DINSTALL_DOCS=OFF
  cm vorbis "$(srcdir libvorbis)"
  # No stack protector or fortify: with them MinGW's libFLAC depends on libssp's DLL.
  cm flac "$(srcdir flac)" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF -DWITH_OGG=ON
) & audio=$!
(
  cm png "$(srcdir libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF -Dld-version-script=OFF
  cm jpeg "$(srcdir libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
  # JUCE's JPEG reader defines JPEG_INTERNALS, so jpeglib.h pulls in jpegint.h.
  cp "$(srcdir libjpeg-turbo)/jpegint.h" "$prefix/include/"
  # JUCE includes jpeglib.h inside a namespace after windows.h; jconfig.h skips its boolean when
  # rpcndr.h already made a global one, leaving none in that namespace. The type is the same
  # (unsigned char), so always declaring it changes nothing for the library.
  sed -i '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
    "$prefix/include/jconfig.h"
  grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h" \
    || { echo "build-win-codecs: could not adjust jconfig.h" >&2; exit 1; }
) & images=$!
( cm gtest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON ) & gtest=$!
failed=0
for job in $audio $images $gtest; do wait "$job" || failed=1; done
[ "$failed" -eq 0 ] || exit 1

echo "$stamp_text" >"$prefix/.stamp"
echo "$prefix"
