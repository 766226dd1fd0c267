# br_library(<name> FOLDER <dir>... [PREFIX <prefix>] [EXCLUDE <file>...]
#            [LINKS <targets>...] [PRIVATE_LINKS <targets>...])
#
# A static library of the sources in its folders. It exports one include
# root, build/include/<name>/, holding a link to each of its files under the
# folder's prefix (the folder's name, or PREFIX): "db/Database.h". So a file
# can include a header only by its prefix and only when it links the
# header's library; no root holds another library's folder, and a link to a
# file cannot be walked through ("tender/../sale/X.h"). The library's
# sources are compiled through those links, so that an include relative to
# a source or a header ("../sale/X.h") looks among this library's own files
# only. Files added to a folder get their link when the build configures
# again, which it does by itself when a folder's files change.
#
# A layout (.ui) gets its link too, where uic finds it beside the view that
# includes its ui_*.h, but is no source of the library: CMake gives every
# Qt target of a folder a uic output for each .ui among that folder's
# sources, placed by the .ui's path relative to the source folder, and for
# a build folder outside the checkout those paths are one and the same file
# for every target, which Ninja refuses.
function(br_library name)
  cmake_parse_arguments(ARG "" "PREFIX" "FOLDER;EXCLUDE;LINKS;PRIVATE_LINKS" ${ARGN})
  set(root "${CMAKE_BINARY_DIR}/include/${name}")
  set(links)
  foreach(dir IN LISTS ARG_FOLDER)
    get_filename_component(folder "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(GLOB files CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.h" "${folder}/*.ui")
    foreach(excluded IN LISTS ARG_EXCLUDE)
      get_filename_component(excluded "${excluded}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      list(REMOVE_ITEM files "${excluded}")
    endforeach()
    if(ARG_PREFIX)
      set(prefix "${ARG_PREFIX}")
    else()
      get_filename_component(prefix "${folder}" NAME)
    endif()
    foreach(source IN LISTS files)
      get_filename_component(file "${source}" NAME)
      file(MAKE_DIRECTORY "${root}/${prefix}")
      file(CREATE_LINK "${source}" "${root}/${prefix}/${file}" SYMBOLIC)
      list(APPEND links "${root}/${prefix}/${file}")
    endforeach()
  endforeach()
  # A file that was moved or removed leaves no link behind.
  file(GLOB_RECURSE present LIST_DIRECTORIES false "${root}/*")
  foreach(link IN LISTS present)
    if(NOT link IN_LIST links)
      file(REMOVE "${link}")
    endif()
  endforeach()
  set(sources ${links})
  list(FILTER sources EXCLUDE REGEX "\\.ui$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${root}")
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# Everything a target links, directly or through the libraries it links, as
# target names (aliases resolved); what is no target is left out.
function(br_linked_targets out target)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    set(items)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND items ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND items ${interface})
    endif()
    foreach(item IN LISTS items)
      # A static library's private links reach its users as $<LINK_ONLY:x>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      string(REGEX REPLACE "^\\$<LINK_LIBRARY:[^,>]+,(.*)>$" "\\1" item "${item}")
      if(item MATCHES "\\$<" OR NOT TARGET ${item})
        continue()
      endif()
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        set(item ${aliased})
      endif()
      list(APPEND todo ${item})
    endforeach()
  endwhile()
  list(REMOVE_ITEM seen ${target})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# A program that may link neither the till's libraries (pos_*) nor a window
# toolkit it does not show (Qt Widgets, the generic view): configuring fails
# when it does, whichever library brings them in. Checked once every target
# is defined. WINDOWS: a program with windows of its own (the two servers),
# which may link the toolkit and the generic view.
function(br_forbid_links target)
  cmake_parse_arguments(ARG "WINDOWS" "" "" ${ARGN})
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL br_check_forbidden_links [[${target}]] [[${ARG_WINDOWS}]])")
endfunction()

function(br_check_forbidden_links target windows)
  br_linked_targets(linked ${target})
  get_target_property(widgets Qt6::Widgets ALIASED_TARGET)
  if(NOT widgets)
    set(widgets Qt6::Widgets)
  endif()
  foreach(lib IN LISTS linked)
    if(lib MATCHES "^pos_" OR (NOT windows AND (lib STREQUAL widgets OR lib MATCHES "^brform_ui")))
      message(FATAL_ERROR "${target} links ${lib}, which it may not: a server links no till library, and no Qt Widgets unless it shows a window.")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY BR_CHECKED_PROGRAMS ${target})
endfunction()
