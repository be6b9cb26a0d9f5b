# Checks that stored numbers are used by their names, not as raw digits.
#
#   cmake -DROOT=<source tree> [-DEXPECT=<file>] [-DACCESSORS=<name,name...>] -P CheckStoredNumbers.cmake
#
# Reads every source and header under ROOT/app and reports, for each accessor of the table below,
#   - a call of it compared with a digit: `x() == 3`, `3 == p->x()`, `x() != 3`, `x() < 3`, ...,
#   - a `case 3:` label of a `switch` whose condition calls it.
# A call is the name followed by `()`. A comparison split over lines, or made on a copy of the
# value in a variable, is not seen; code in comments and string literals is skipped.
# ACCESSORS replaces the table (the checker's own test brings its names). Without EXPECT it fails
# when anything is reported. With EXPECT (a file of "file:line: accessor() what" lines) it fails
# unless exactly those are reported: that is how the checker itself is tested.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/CheckerEnd.cmake)

# The accessors whose values have names, one a line: name, then what names its values.
set(STORED_NUMBER_ACCESSORS
  detectKind               # CompQuadVertInspNavController: ReceiverDetectKind
  type                     # KXFile and its kinds: kxfiletype
  status                   # KXFile: kxfilestatus
  currentMediaSourceType   # FilePlayer: SourceType
  sourceType               # FilePlayer, MediaPlayer: SourceType
  sourceKindForItem        # FilePlayer: SourceType
  senderType               # MIDIOSCDMXSender: MIDISenderType, OSCSenderType, DMXSenderType
  supportedTypesMask       # MIDIOSCDMXSender: SenderTypes<>
  midiType                 # MIDISender: MIDISenderType
  oscType                  # OSCSender: OSCSenderType
  dmxType                  # DMXSender: DMXSenderType
  midiSenderType           # DataSender: MIDISenderType
  oscSenderType            # DataSender: OSCSenderType
  dmxSenderType            # DataSender: DMXSenderType
  midiSenderTypesMask      # DataSender: SenderTypes<MIDISenderType>
  oscSenderTypesMask       # DataSender: SenderTypes<OSCSenderType>
  dmxSenderTypesMask       # DataSender: SenderTypes<DMXSenderType>
  oscSenderTypes           # KXUIObject: SenderTypes<OSCSenderType>
  posMode                  # CompositeeController: CompPosMode
  sizeMode                 # Compositee, CompositeeController: KXSizingMode_*
)

if(NOT ROOT)
  message(FATAL_ERROR "CheckStoredNumbers: ROOT is not set")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
if(NOT DEFINED ACCESSORS)
  set(ACCESSORS ${STORED_NUMBER_ACCESSORS})
endif()
string(REPLACE "," ";" ACCESSORS "${ACCESSORS}")
list(JOIN ACCESSORS "|" any)

set(ID "[A-Za-z_][A-Za-z0-9_]*")
set(NOT_ID "(^|[^A-Za-z0-9_])")
set(OP "(==|!=|<=|>=|<|>)")
set(NUMBER "[-+]?[0-9][A-Za-z0-9_.']*")
# What may stand before the accessor's name: a chain of objects, calls and scopes.
set(CHAIN "(${ID}(\\(\\))?(->|\\.|::))*")

set(reports "")
macro(report file line acc what)
  list(APPEND reports "${file}:${line}: ${acc}() ${what}")
  if(NOT EXPECT)
    message("stored numbers: ${file}:${line}: ${acc}() ${what}: use the name of the value")
  endif()
endmacro()
# Reports each match of PATTERN in TEXT, on line n of file, as what FROM and TO make of it.
function(report_matches pattern from to text acc)
  string(REGEX MATCHALL "${pattern}" hits "${text}")
  foreach(hit IN LISTS hits)
    string(REGEX REPLACE "${from}" "${to}" what "${hit}")
    report("${file}" ${n} ${acc} "${what}")
  endforeach()
  set(reports "${reports}" PARENT_SCOPE)
endfunction()

set(files "")
if(IS_DIRECTORY "${ROOT}/app")
  file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/app/*.h" "${ROOT}/app/*.hpp" "${ROOT}/app/*.cpp"
    "${ROOT}/app/*.c" "${ROOT}/app/*.mm")
endif()
list(SORT files)

foreach(file IN LISTS files)
  file(READ "${ROOT}/${file}" text)
  if(NOT text MATCHES "${NOT_ID}(${any})[ \t]*\\(\\)")
    continue()
  endif()
  # One list element a line: semicolons and brackets would split or join elements.
  string(REPLACE ";" " " text "${text}")
  string(REPLACE "[" "_" text "${text}")
  string(REPLACE "]" "_" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")

  set(n 0)
  set(in_comment FALSE)
  set(depth 0)
  # Open switches, innermost last: the depth before each, its accessor ("-" for none) and
  # whether its body has opened.
  set(sw_depth "")
  set(sw_acc "")
  set(sw_open "")
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    # Code only: no string or character literals, no comments.
    string(REGEX REPLACE "\"([^\"\\\\]|\\\\.)*\"" "\"\"" line "${line}")
    string(REGEX REPLACE "'([^'\\\\]|\\\\.)*'" "''" line "${line}")
    if(in_comment)
      string(FIND "${line}" "*/" end)
      if(end LESS 0)
        continue()
      endif()
      math(EXPR end "${end} + 2")
      string(SUBSTRING "${line}" ${end} -1 line)
      set(in_comment FALSE)
    endif()
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " line "${line}")
    string(REGEX REPLACE "//.*$" "" line "${line}")
    string(FIND "${line}" "/*" start)
    if(start GREATER_EQUAL 0)
      string(SUBSTRING "${line}" 0 ${start} line)
      set(in_comment TRUE)
    endif()

    # Comparisons with a digit, on the lines that call an accessor at all.
    if(line MATCHES "${NOT_ID}(${any})[ \t]*\\(\\)")
      foreach(acc IN LISTS ACCESSORS)
        report_matches("${NOT_ID}${acc}[ \t]*\\(\\)[ \t]*${OP}[ \t]*${NUMBER}"
          ".*\\(\\)[ \t]*${OP}[ \t]*(${NUMBER})$" "\\1 \\2" "${line}" ${acc})
        report_matches("(^|[^A-Za-z0-9_.])${NUMBER}[ \t]*${OP}[ \t]*${CHAIN}${acc}[ \t]*\\(\\)"
          "^[^-+0-9]?(${NUMBER})[ \t]*${OP}.*$" "\\2 \\1" "${line}" ${acc})
      endforeach()
    endif()

    # Case labels go to the innermost open switch; a switch on this line takes those after it.
    set(before "${line}")
    set(after "")
    string(REGEX MATCH "${NOT_ID}switch[ \t]*\\(" sw "${line}")
    if(sw)
      string(FIND "${line}" "${sw}" at)
      string(SUBSTRING "${line}" 0 ${at} before)
      string(SUBSTRING "${line}" ${at} -1 after)
    endif()
    foreach(part before after)
      if(part STREQUAL "after")
        if(NOT sw)
          break()
        endif()
        set(acc_of_switch "-")
        foreach(acc IN LISTS ACCESSORS)
          if(after MATCHES "^${NOT_ID}switch[ \t]*\\([^{]*${NOT_ID}${acc}[ \t]*\\(\\)")
            set(acc_of_switch ${acc})
            break()
          endif()
        endforeach()
        list(APPEND sw_depth ${depth})
        list(APPEND sw_acc ${acc_of_switch})
        list(APPEND sw_open FALSE)
      endif()
      list(LENGTH sw_acc open)
      if(open EQUAL 0)
        continue()
      endif()
      list(GET sw_acc -1 acc)
      if(acc STREQUAL "-")
        continue()
      endif()
      report_matches("${NOT_ID}case[ \t]+[(]*${NUMBER}" "^.*case[ \t]+[(]*(${NUMBER})$" "case \\1" "${${part}}"
        ${acc})
    endforeach()

    # Braces: a switch ends when its body closes.
    string(REGEX MATCHALL "{" opens "${line}")
    string(REGEX MATCHALL "}" closes "${line}")
    list(LENGTH opens o)
    list(LENGTH closes c)
    math(EXPR depth "${depth} + ${o} - ${c}")
    list(LENGTH sw_acc open)
    if(open GREATER 0 AND o GREATER 0)
      math(EXPR last "${open} - 1")
      list(REMOVE_AT sw_open ${last})
      list(APPEND sw_open TRUE)
    endif()
    while(open GREATER 0)
      list(GET sw_depth -1 d)
      list(GET sw_open -1 opened)
      if(NOT opened OR depth GREATER d)
        break()
      endif()
      list(POP_BACK sw_depth)
      list(POP_BACK sw_acc)
      list(POP_BACK sw_open)
      math(EXPR open "${open} - 1")
    endwhile()
  endforeach()
endforeach()

list(LENGTH files nfiles)
checker_end("stored numbers" ${nfiles} "every listed stored number is used by its name"
  "raw digits compared with or switched on a stored number that cmake/CheckStoredNumbers.cmake lists")
