# The codec libraries JUCE's image and audio readers call, for the Windows build: static MinGW
# builds in ZOLT_WIN_DEPS (scripts/build-win-codecs.sh), behind the same target name the Linux
# build gets from pkg-config. Order matters for static linking: users before what they use.
set(_zolt_codec_libs vorbisfile vorbisenc vorbis FLAC ogg png16 jpeg)
set(_zolt_codec_files)
foreach(_lib IN LISTS _zolt_codec_libs)
  set(_file "${ZOLT_WIN_DEPS}/lib/lib${_lib}.a")
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "${_file} is missing: run scripts/build-win-codecs.sh first")
  endif()
  list(APPEND _zolt_codec_files "${_file}")
endforeach()
find_library(ZOLT_WIN_ZLIB NAMES libz.a REQUIRED)

add_library(PkgConfig::ZOLT_CODECS INTERFACE IMPORTED GLOBAL)
target_include_directories(PkgConfig::ZOLT_CODECS INTERFACE "${ZOLT_WIN_DEPS}/include")
# The FLAC headers declare DLL imports unless told the library is static.
target_compile_definitions(PkgConfig::ZOLT_CODECS INTERFACE FLAC__NO_DLL)
target_link_libraries(PkgConfig::ZOLT_CODECS INTERFACE ${_zolt_codec_files} "${ZOLT_WIN_ZLIB}")
