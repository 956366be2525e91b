find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(LIBMD REQUIRED IMPORTED_TARGET libmd)
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
find_package(PNG REQUIRED)

add_library(tarvane_deps INTERFACE)
target_link_libraries(tarvane_deps INTERFACE ZLIB::ZLIB PNG::PNG PkgConfig::MINIZIP PkgConfig::LIBMD PkgConfig::LUA51
  PkgConfig::XXHASH)

# AVI capture (capture/): the AVI muxer, the encoders and the picture
# conversion.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
