# GL text: the text-label pool, static labels, font atlases and atlas labels. Glyphs come from
# FreeType, font files from fontconfig; fonts and colours arrive as plain values, so the kit
# links no window-system library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GLKIT_TEXT_FT REQUIRED IMPORTED_TARGET freetype2 fontconfig zlib)
file(GLOB GLKIT_TEXT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
target_sources(KXGLKit PRIVATE ${GLKIT_TEXT_SOURCES})
target_link_libraries(KXGLKit PRIVATE PkgConfig::GLKIT_TEXT_FT)
