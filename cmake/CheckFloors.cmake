# Checks that includes go down the floors of the tree.
#
#   cmake -DROOT=<source tree> [-DEXPECT=<file>] -P CheckFloors.cmake
#
# Reads every source and header under ROOT/platform, ROOT/kits, ROOT/bundles and ROOT/app and reports
#   - an include of a higher floor (platform < kits < bundles < app),
#   - a Qt include outside platform/ui and platform/webview, or in a header of those layers that others
#     include (only their .cpp files and private/ headers may include Qt),
#   - an include that goes up the floors inside a floor or a subsystem (the tables below),
#   - an include that FORBIDDEN lists, such as a header private to its subsystem.
# Without EXPECT it fails when anything is reported. With EXPECT (a file of "from -> include" lines) it
# fails unless exactly those are reported: that is how the checker itself is tested.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/CheckerEnd.cmake)

set(TOP_FLOORS platform kits bundles app)

# Ordered floors inside a folder: each entry is one floor, lowest first; folders on one floor are
# separated by commas and may include each other. A folder of a checked group that no floor names is
# reported, so a new folder is placed on purpose. Groups marked open only check the folders they list.
set(GROUPS platform kits app app/foundation app/control app/control/numfx app/render app/outputs app/shell
  app/uiobjects app/uiviews app/elements app/effects app/library app/players app/players/sources app/plugins)
set(OPEN_GROUPS platform kits app)

set(FLOORS_platform foundation basics "ipc,osc,midi,audio,dsp,crash,beattrack,hid,wiimote" net gl "coreimage,image,metadata,hap,capture,isf"
  "bufferpool,ffgl" "media,ndi,blackmagic" "ui,webview,avfexport,framesharing" uitoolbox)
set(FLOORS_kits weakref glkit "audiokit,vuokit")
set(FLOORS_app foundation audio control uiobjects uiviews elements effects assets render outputs video_io library players
  plugins devices oscquery project filebrowser shell)
set(FLOORS_app/foundation ground "additions,containers" controls "menus,chains" inspectors windows)
set(FLOORS_app/control ground curves panel oscquery datasources numfx receivers senders mirror cues inspectors top)
# The filters sit above the manager: it makes them by class name, and no manager or base includes them.
set(FLOORS_app/control/numfx core manager filters)
set(FLOORS_app/render services "quads,readback" compositing taps controllers layers canvas panels)
set(FLOORS_app/outputs csv quads editors setup windows)
set(FLOORS_app/shell "checks,lockscreen,panels,workspace" application "preferences,reporting" startup)
set(FLOORS_app/uiobjects base "slider,popup,button" inspectors)
set(FLOORS_app/uiviews glviews "nib,nibslider,curves,numfx" groups)
set(FLOORS_app/elements base "presets,rectangle,popup,position,text,file,color,taps,node,grids,clocks" inspectors)
set(FLOORS_app/effects core "builtin,coreimage" "isf,luts,trails,ffgl,qc,vuo" factory views)
set(FLOORS_app/library thumbnails items kinds "live,pages")
set(FLOORS_app/players holders fileplayer sources previews)
set(FLOORS_app/players/sources receiver image movie text web flash ci ffgl isf vuo qc)
set(FLOORS_app/plugins base clocks "mediabin,audioanalysis,lfo,timecode,stepsequencer,looper,cues,utility,recorder,framesharing,ndioutput,bmoutput,hid,controlsurface,wiimote,composition")

# Includes forbidden whatever the floors say: "from-prefix|include-prefix|reason". A from-prefix
# "!p" stands for every file outside p: the header is private to p.
set(FORBIDDEN
  "kits/|platform/ui/|the kits link no window system"
  "kits/|platform/uitoolbox/|the kits link no window system"
  "kits/|platform/webview/|the kits link no window system"
  "!app/render/|app/render/canvas/Canvas.h|outside app/render the canvas is read through RenderContext and RenderSettings (app/render/services) and commanded through app/render/canvas/CanvasControl.h"
)

# Permitted upward includes: "from-file|included-file|reason", one each. Keep this list short.
set(PERMITTED
)

# Folders whose headers others include must stay Qt-free; these may use Qt in sources and private/.
set(QT_LAYERS platform/ui platform/webview)

if(NOT ROOT)
  message(FATAL_ERROR "CheckFloors: ROOT is not set")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

function(floor_index list item out)
  set(i 0)
  set(found -1)
  foreach(entry IN LISTS ${list})
    string(REPLACE "," ";" members "${entry}")
    if(item IN_LIST members)
      set(found ${i})
      break()
    endif()
    math(EXPR i "${i} + 1")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The folder of PATH directly below GROUP ("" when PATH is not below GROUP or is a file in it).
function(child_of group path out)
  set(result "")
  string(LENGTH "${group}/" len)
  string(SUBSTRING "${path}" 0 ${len} head)
  if(head STREQUAL "${group}/")
    string(SUBSTRING "${path}" ${len} -1 rest)
    string(FIND "${rest}" "/" slash)
    if(slash GREATER 0)
      string(SUBSTRING "${rest}" 0 ${slash} result)
    endif()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(reports "")
macro(report from inc why)
  list(APPEND reports "${from} -> ${inc}")
  if(NOT EXPECT)
    message("floors: ${from} includes ${inc}: ${why}")
  endif()
endmacro()

set(files "")
foreach(top IN LISTS TOP_FLOORS)
  if(IS_DIRECTORY "${ROOT}/${top}")
    file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${top}/*.h" "${ROOT}/${top}/*.hpp"
      "${ROOT}/${top}/*.cpp" "${ROOT}/${top}/*.c" "${ROOT}/${top}/*.mm")
    list(APPEND files ${found})
  endif()
endforeach()
list(SORT files)

foreach(from IN LISTS files)
  file(STRINGS "${ROOT}/${from}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  get_filename_component(from_dir "${from}" DIRECTORY)
  string(REGEX MATCH "^[^/]+" from_top "${from}")
  list(FIND TOP_FLOORS ${from_top} from_floor)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"].*$" "\\1\\2" spec "${line}")
    string(SUBSTRING "${spec}" 0 1 kind)
    string(SUBSTRING "${spec}" 1 -1 inc)

    if(kind STREQUAL "<")
      if(inc MATCHES "^(Q[A-Za-z0-9_]*|Qt[A-Za-z0-9]*/.*|qpa/.*)$")
        set(qt_ok FALSE)
        foreach(layer IN LISTS QT_LAYERS)
          string(FIND "${from}" "${layer}/" at)
          if(at EQUAL 0 AND (from MATCHES "\\.(cpp|c|mm)$" OR from MATCHES "/private/"))
            set(qt_ok TRUE)
          endif()
        endforeach()
        if(NOT qt_ok)
          report("${from}" "${inc}" "Qt belongs in the sources and private headers of platform/ui and platform/webview")
        endif()
      endif()
      continue()
    endif()

    # A project path, or a path relative to the including file.
    string(REGEX MATCH "^[^/]+" inc_top "${inc}")
    list(FIND TOP_FLOORS "${inc_top}" inc_floor)
    if(inc_floor LESS 0)
      get_filename_component(resolved "${ROOT}/${from_dir}/${inc}" ABSOLUTE)
      if(NOT EXISTS "${resolved}")
        continue()
      endif()
      file(RELATIVE_PATH inc "${ROOT}" "${resolved}")
      string(REGEX MATCH "^[^/]+" inc_top "${inc}")
      list(FIND TOP_FLOORS "${inc_top}" inc_floor)
      if(inc_floor LESS 0)
        continue()
      endif()
    endif()

    set(permitted FALSE)
    foreach(p IN LISTS PERMITTED)
      string(FIND "${p}" "${from}|${inc}|" at)
      if(at EQUAL 0)
        set(permitted TRUE)
      endif()
    endforeach()
    if(permitted)
      continue()
    endif()

    set(forbidden "")
    foreach(f IN LISTS FORBIDDEN)
      string(REPLACE "|" ";" parts "${f}")
      list(GET parts 0 f_from)
      list(GET parts 1 f_inc)
      list(GET parts 2 f_why)
      string(SUBSTRING "${f_from}" 0 1 f_not)
      if(f_not STREQUAL "!")
        string(SUBSTRING "${f_from}" 1 -1 f_from)
        string(FIND "${from}" "${f_from}" at_from)
        if(at_from EQUAL 0)
          set(at_from -1)
        else()
          set(at_from 0)
        endif()
      else()
        string(FIND "${from}" "${f_from}" at_from)
      endif()
      string(FIND "${inc}" "${f_inc}" at_inc)
      if(at_from EQUAL 0 AND at_inc EQUAL 0)
        set(forbidden "${f_why}")
      endif()
    endforeach()
    if(forbidden)
      report("${from}" "${inc}" "${forbidden}")
      continue()
    endif()

    if(inc_floor GREATER from_floor)
      report("${from}" "${inc}" "${from_top} may not include ${inc_top}")
      continue()
    endif()

    foreach(group IN LISTS GROUPS)
      child_of("${group}" "${from}" from_child)
      child_of("${group}" "${inc}" inc_child)
      if(from_child STREQUAL "" OR inc_child STREQUAL "" OR from_child STREQUAL inc_child)
        continue()
      endif()
      floor_index(FLOORS_${group} "${from_child}" a)
      floor_index(FLOORS_${group} "${inc_child}" b)
      if(group IN_LIST OPEN_GROUPS AND (a LESS 0 OR b LESS 0))
        continue()
      endif()
      if(a LESS 0 OR b LESS 0)
        report("${from}" "${inc}" "${group}/${from_child} or ${group}/${inc_child} has no floor in cmake/CheckFloors.cmake")
      elseif(b GREATER a)
        report("${from}" "${inc}" "${group}/${from_child} is below ${group}/${inc_child}")
      endif()
    endforeach()
  endforeach()
endforeach()

list(LENGTH files nfiles)
checker_end(floors ${nfiles} "every include goes down" "includes go up a floor")
