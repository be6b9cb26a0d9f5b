# The end of a tree checker run by cmake -P (CheckFloors.cmake, CheckStoredNumbers.cmake): the
# checker has listed what it found in `reports`.
#   checker_end(<tag> <files read> <said when nothing is reported> <said of the reports>)
# With EXPECT (a file of lines) it fails unless the reports are exactly those lines; without, it
# fails when anything is reported.
function(checker_end tag nfiles clean found)
  list(LENGTH reports nreports)
  if(EXPECT)
    file(STRINGS "${EXPECT}" expected REGEX ".")
    list(SORT expected)
    set(got ${reports})
    list(SORT got)
    if(NOT "${expected}" STREQUAL "${got}")
      string(REPLACE ";" "\n  " got "${got}")
      string(REPLACE ";" "\n  " want "${expected}")
      message(FATAL_ERROR "${tag}: expected\n  ${want}\nreported\n  ${got}")
    endif()
    message("${tag}: ${nfiles} files, the ${nreports} expected reports")
  elseif(nreports GREATER 0)
    message(FATAL_ERROR "${tag}: ${nreports} ${found} (${nfiles} files read)")
  else()
    message("${tag}: ${nfiles} files, ${clean}")
  endif()
endfunction()
