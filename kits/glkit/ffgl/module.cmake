# FFGL hosting: the facade, the scene and both halves of the helper-process service, plus the
# helper executable JEXO5FFGLHost in the frameworks folder (lib/jexo5).
file(GLOB GLKIT_FFGL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
target_sources(KXGLKit PRIVATE ${GLKIT_FFGL_SOURCES})
target_link_libraries(KXGLKit PUBLIC platform_ffgl platform_ipc)

add_executable(JEXO5FFGLHost ${CMAKE_CURRENT_LIST_DIR}/host/main.cpp)
target_link_libraries(JEXO5FFGLHost PRIVATE KXGLKit)
set_target_properties(JEXO5FFGLHost PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}
  BUILD_RPATH "$ORIGIN")
