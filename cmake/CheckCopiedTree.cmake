# Checks that a copy of the built tree loads its own libraries, not those of the tree it was
# copied from.
#
#   cmake -DTREE=<build tree> -DCOPY=<scratch folder> -P CheckCopiedTree.cmake
#
# Links bin/JEXO5 and lib/jexo5 into COPY (hard links: no space taken), asks the loader (ldd) what
# each copied library and the executable would load, and fails on a project library found outside
# the copy or not found at all.

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${COPY}")
file(MAKE_DIRECTORY "${COPY}/bin" "${COPY}/lib")
execute_process(COMMAND cp -al "${TREE}/lib/jexo5" "${COPY}/lib/" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "copied tree: could not link ${TREE}/lib/jexo5 into ${COPY}")
endif()
if(EXISTS "${TREE}/bin/JEXO5")  # a tree of some targets only may lack it
  execute_process(COMMAND cp -al "${TREE}/bin/JEXO5" "${COPY}/bin/")
endif()

file(GLOB objects "${COPY}/lib/jexo5/*.so")
if(EXISTS "${COPY}/bin/JEXO5")
  list(APPEND objects "${COPY}/bin/JEXO5")
endif()
list(LENGTH objects nobjects)
set(reports)
foreach(object IN LISTS objects)
  execute_process(COMMAND ldd "${object}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  string(REPLACE "\n" ";" lines "${out}")
  foreach(line IN LISTS lines)
    # Only the project's own libraries: "libNAME.so => PATH (ADDRESS)" or "=> not found".
    if(NOT line MATCHES "^[ \t]*(lib[A-Za-z0-9_]+\\.so) => (.*)$")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(where "${CMAKE_MATCH_2}")
    if(NOT EXISTS "${TREE}/lib/jexo5/${name}")
      continue()
    endif()
    string(REGEX REPLACE " \\(0x[0-9a-f]+\\)$" "" where "${where}")
    cmake_path(NORMAL_PATH where)
    if(NOT where STREQUAL "${COPY}/lib/jexo5/${name}")
      get_filename_component(from "${object}" NAME)
      list(APPEND reports "${from} loads ${name} from ${where}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${COPY}")

list(LENGTH reports nreports)
if(nreports GREATER 0)
  string(REPLACE ";" "\n  " shown "${reports}")
  message(FATAL_ERROR "copied tree: ${nreports} libraries loaded from elsewhere (${nobjects} objects read):\n  ${shown}")
endif()
message("copied tree: ${nobjects} objects, each loads the copy's own libraries")
