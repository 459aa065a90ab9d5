#!/usr/bin/env bash
# Builds the engine's dependencies for 64-bit Windows with MinGW-w64 from
# Debian's own source packages, static where the library allows, into one
# prefix outside the clone (MENGINE_WIN_PREFIX, default
# ~/.cache/mengine-win64). A library already in the prefix is kept, so a
# machine builds each once. Needs root for apt-get (the deb-src entries and
# the build tools).
#
#   tools/build_windows_deps.sh            build what the prefix lacks
#   MENGINE_WIN_JOBS=4 tools/build_windows_deps.sh
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=${MENGINE_WIN_PREFIX:-$HOME/.cache/mengine-win64}
jobs=${MENGINE_WIN_JOBS:-$(nproc)}
host=x86_64-w64-mingw32
work=$prefix/.work
toolchain=$PWD/cmake/mingw-w64.cmake
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$work"

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
export CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"

# The tools, and the source entries for the configured Debian suites.
if ! command -v "$CXX" >/dev/null || ! command -v dpkg-source >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y g++-mingw-w64-x86-64-posix dpkg-dev cmake make pkg-config
fi
sources=/etc/apt/sources.list.d/mengine-deb-src.sources
if ! grep -rqs "^Types:.*deb-src" /etc/apt/sources.list.d/ && ! grep -qs "^deb-src" /etc/apt/sources.list; then
  for list in /etc/apt/sources.list.d/debian.sources; do
    [ -f "$list" ] && sed 's/^Types: deb$/Types: deb-src/' "$list" > "$sources"
  done
  if [ ! -s "$sources" ]; then
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\n' \
      "$codename" "$codename" > "$sources"
  fi
  apt-get update -qq
fi

# Unpacks Debian's source package (with its patches) into the work folder
# and prints the folder.
unpack() {
  local package=$1
  local dir
  dir=$(find "$work" -maxdepth 1 -type d -name "$package-[0-9]*" | head -1)
  if [ -z "$dir" ]; then
    (cd "$work" && apt-get source -qq "$package" >/dev/null 2>&1) || { echo "cannot get the source of $package" >&2; exit 1; }
    dir=$(find "$work" -maxdepth 1 -type d -name "$package-[0-9]*" | head -1)
  fi
  echo "$dir"
}

# Runs a build step once: the mark in the prefix says it is there.
once() {
  local name=$1
  shift
  if [ -e "$prefix/.built-$name" ]; then
    echo "== $name: already in $prefix"
    return
  fi
  echo "== $name"
  "$@"
  touch "$prefix/.built-$name"
}

cmake_build() {
  local src=$1
  shift
  local build=$src/build-win64
  cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMENGINE_WIN_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$build" -j"$jobs" >/dev/null
  cmake --install "$build" >/dev/null
}

configure_build() {
  local src=$1
  shift
  (cd "$src" && ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static "$@" >/dev/null &&
    make -j"$jobs" >/dev/null && make install >/dev/null)
}

# Debian's zlib source has no Windows makefile: its library sources
# compiled directly.
build_zlib() {
  local src
  src=$(unpack zlib)
  local out=$work/zlib-win64
  mkdir -p "$out"
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
    uncompr zutil; do
    $CC -O2 -c "$src/$f.c" -o "$out/$f.o"
  done
  $AR rcs "$prefix/lib/libz.a" "$out"/*.o
  install -m644 "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  cat > "$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
Name: zlib
Description: zlib compression library
Version: 1.2.13
Libs: -L\${prefix}/lib -lz
Cflags: -I\${prefix}/include
EOF
}

# Minizip comes with zlib's source: its zip, unzip and Windows file parts.
build_minizip() {
  local src
  src=$(unpack zlib)/contrib/minizip
  local out=$work/minizip-win64
  mkdir -p "$out" "$prefix/include/minizip"
  for f in ioapi unzip zip iowin32; do
    $CC -O2 -I"$prefix/include" -c "$src/$f.c" -o "$out/$f.o"
  done
  $AR rcs "$prefix/lib/libminizip.a" "$out"/*.o
  install -m644 "$src"/{ioapi,unzip,zip,iowin32,crypt}.h "$prefix/include/minizip/"
  cat > "$prefix/lib/pkgconfig/minizip.pc" <<EOF
prefix=$prefix
Name: minizip
Description: zip and unzip on top of zlib
Version: 1.2.13
Requires: zlib
Libs: -L\${prefix}/lib -lminizip
Cflags: -I\${prefix}/include/minizip
EOF
}

build_png() {
  cmake_build "$(unpack libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_ROOT="$prefix"
}

build_jpeg() {
  # Without its SIMD parts there is no assembler to need.
  cmake_build "$(unpack libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
}

build_ogg() { cmake_build "$(unpack libogg)" -DINSTALL_DOCS=OFF; }

build_vorbis() { cmake_build "$(unpack libvorbis)" -DOGG_ROOT="$prefix"; }

# Only the library, its headers and pkg-config files: Debian's source lacks
# what the documentation's build asks for.
build_theora() {
  local src
  src=$(unpack libtheora)
  (cd "$src" && ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static --disable-examples \
    --disable-oggtest --disable-vorbistest --disable-sdltest --disable-spec --with-ogg="$prefix" \
    --with-vorbis="$prefix" >/dev/null &&
    make -C lib -j"$jobs" >/dev/null && make -C lib install >/dev/null && make -C include install >/dev/null &&
    make install-pkgconfigDATA >/dev/null)
}

build_sdl2() { cmake_build "$(unpack libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF; }

# Only what the engine plays: Ogg Vorbis (through the library's own decoder)
# and WAVE; no external players, no dynamically loaded parts.
build_sdl2_mixer() {
  cmake_build "$(unpack libsdl2-mixer)" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVE=ON -DSDL2_DIR="$prefix/lib/cmake/SDL2"
  # Its static build installs no pkg-config file.
  cat > "$prefix/lib/pkgconfig/SDL2_mixer.pc" <<EOF
prefix=$prefix
Name: SDL2_mixer
Description: mixer library for SDL
Version: 2.6.2
Requires: sdl2
Libs: -L\${prefix}/lib -lSDL2_mixer
Cflags: -I\${prefix}/include/SDL2
EOF
}

build_yuv() {
  local src
  src=$(unpack libyuv)
  cmake -S "$src" -B "$src/build-win64" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMENGINE_WIN_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON >/dev/null
  cmake --build "$src/build-win64" -j"$jobs" --target yuv >/dev/null
  install -m644 "$src/build-win64/libyuv.a" "$prefix/lib/"
  cp -r "$src/include/." "$prefix/include/"
}

# Transfers through Windows' own TLS (Schannel), so no certificate bundle
# ships with the game.
build_curl() {
  cmake_build "$(unpack curl)" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF -DZLIB_ROOT="$prefix"
}

# TinyXML has no build of its own: its four sources, with the STL strings the
# engine (and Debian's build) use.
build_tinyxml() {
  local src
  src=$(unpack tinyxml)
  local out=$work/tinyxml-win64
  mkdir -p "$out"
  for f in tinyxml tinystr tinyxmlerror tinyxmlparser; do
    $CXX -O2 -DTIXML_USE_STL -c "$src/$f.cpp" -o "$out/$f.o"
  done
  $AR rcs "$prefix/lib/libtinyxml.a" "$out"/*.o
  install -m644 "$src/tinyxml.h" "$src/tinystr.h" "$prefix/include/"
  cat > "$prefix/lib/pkgconfig/tinyxml.pc" <<EOF
prefix=$prefix
Name: TinyXml
Description: simple, small XML parser
Version: 2.6.2
Libs: -L\${prefix}/lib -ltinyxml
Cflags: -I\${prefix}/include -DTIXML_USE_STL
EOF
}

# RapidJSON is headers only: the build machine's copy serves.
copy_rapidjson() {
  [ -d /usr/include/rapidjson ] || DEBIAN_FRONTEND=noninteractive apt-get install -y rapidjson-dev
  cp -r /usr/include/rapidjson "$prefix/include/"
  mkdir -p "$prefix/lib/cmake/RapidJSON"
  cat > "$prefix/lib/cmake/RapidJSON/RapidJSONConfig.cmake" <<EOF
set(RAPIDJSON_INCLUDE_DIRS "$prefix/include")
set(RapidJSON_INCLUDE_DIRS "$prefix/include")
EOF
}

once zlib build_zlib
once minizip build_minizip
once png build_png
once jpeg build_jpeg
once ogg build_ogg
once vorbis build_vorbis
once theora build_theora
once sdl2 build_sdl2
once sdl2-mixer build_sdl2_mixer
once yuv build_yuv
once curl build_curl
once tinyxml build_tinyxml
once rapidjson copy_rapidjson
echo "Windows dependencies are in $prefix"
