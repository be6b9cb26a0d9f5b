# Sanitizer trees and warnings-as-errors.
#   JEXO_SANITIZE=address  AddressSanitizer + UndefinedBehaviorSanitizer (UB aborts)
#   JEXO_SANITIZE=thread   ThreadSanitizer
#   JEXO_WERROR=ON         every warning fails the build (CI turns it on)
set(JEXO_SANITIZE "" CACHE STRING "Sanitizer tree: address (ASan+UBSan), thread (TSan) or empty")
set_property(CACHE JEXO_SANITIZE PROPERTY STRINGS "" address thread)
option(JEXO_WERROR "Treat compiler warnings as errors" OFF)

if(JEXO_WERROR)
  add_compile_options(-Werror)
endif()

if(JEXO_SANITIZE STREQUAL "address")
  # float-cast-overflow is outside GCC's "undefined" group; a NaN or huge double cast to an
  # integer is exactly the fault class this tree is for.
  set(JEXO_SANITIZE_FLAGS -fsanitize=address,undefined,float-cast-overflow
      -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
elseif(JEXO_SANITIZE STREQUAL "thread")
  set(JEXO_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT JEXO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "JEXO_SANITIZE must be address, thread or empty, not '${JEXO_SANITIZE}'")
endif()

if(JEXO_SANITIZE_FLAGS)
  add_compile_options(${JEXO_SANITIZE_FLAGS})
  add_link_options(${JEXO_SANITIZE_FLAGS})
  # The instrumentation makes GCC's flow analysis report uninitialised reads that are not
  # there (std::variant moves); the default tree keeps the warning.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
endif()

if(JEXO_SANITIZE STREQUAL "address")
  # Executables keep every module loaded so leak reports can name them (see the source). Its
  # object goes into each executable itself (the sanitizer runtime also defines dlclose) and
  # is exported so libraries' calls reach it too.
  add_library(jexo_keep_modules_loaded OBJECT ${CMAKE_SOURCE_DIR}/tests/support/sanitizers/KeepModulesLoaded.cpp)
  set(exe "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
  link_libraries($<${exe}:jexo_keep_modules_loaded>)
  add_link_options($<${exe}:LINKER:--export-dynamic-symbol=dlclose>)
endif()
