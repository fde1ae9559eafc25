# The layer check: links and includes in src/ only point down the layers.
#
# The layers are declared once, lowest first, in VOK_LAYERS (src/CMakeLists.txt); a library stands
# in the layer of its folder. Every header in src/ belongs to one library: the one that builds the
# .cpp of the same name, or the one that lists the header among its sources. The build checks
# (target layer_check, in ALL, whenever a file in src/ or a link has changed; cmake/LayerCheck.cmake):
# - a library links only libraries of its own layer or a lower one, and never reaches itself;
# - a file of library T includes, in any form (quoted, angle brackets, relative), only headers of T
#   or of a library T links, directly or through others, and of those only the exported ones: a
#   header named by vok_internal_headers() is its library's own.
# So the folders, one layer each, form no circle.

# vok_internal_headers(target header...): headers (relative to the target's folder) that only the
# target's own files may include.
function(vok_internal_headers target)
  get_target_property(dir ${target} SOURCE_DIR)
  set(list)
  foreach(h IN LISTS ARGN)
    list(APPEND list ${dir}/${h})
  endforeach()
  set_property(TARGET ${target} APPEND PROPERTY VOK_INTERNAL_HEADERS ${list})
endfunction()

# _vok_src_paths(out src dir path...): the paths (absolute, or relative to dir) relative to src.
function(_vok_src_paths out src dir)
  set(rels)
  foreach(p IN LISTS ARGN)
    if(NOT IS_ABSOLUTE ${p})
      set(p ${dir}/${p})
    endif()
    cmake_path(NORMAL_PATH p)
    file(RELATIVE_PATH rel ${src} ${p})
    list(APPEND rels ${rel})
  endforeach()
  set(${out} ${rels} PARENT_SCOPE)
endfunction()

function(_vok_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _vok_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# vok_check_layers(): call once, after every library of src/ is made.
function(vok_check_layers)
  set(src ${PROJECT_SOURCE_DIR}/src)
  get_property(layers GLOBAL PROPERTY VOK_LAYERS)
  _vok_collect_targets(${src} all)
  set(libs)
  foreach(t IN LISTS all)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "LIBRARY$|EXECUTABLE")
      list(APPEND libs ${t})
    endif()
  endforeach()

  set(graph "# Written by cmake/Layers.cmake: the layers, the libraries of src/, their files and links.\n")
  string(APPEND graph "set(VOK_LAYERS \"${layers}\")\nset(VOK_LIBS \"${libs}\")\n")
  foreach(t IN LISTS libs)
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    _vok_src_paths(files ${src} ${dir} ${sources})
    get_property(internal TARGET ${t} PROPERTY VOK_INTERNAL_HEADERS)
    _vok_src_paths(hidden ${src} ${dir} ${internal})
    # The libraries of src/ that t links, as written, and a library it calls without linking when
    # the program links it (VOK_LINKED_BY_PROGRAM), so that its tests can link a stand-in.
    get_property(direct TARGET ${t} PROPERTY LINK_LIBRARIES)
    set(links)
    foreach(d IN LISTS direct)
      if(d IN_LIST libs)
        list(APPEND links ${d})
      endif()
    endforeach()
    get_property(later TARGET ${t} PROPERTY VOK_LINKED_BY_PROGRAM)
    list(APPEND links ${later})
    # The layer: the folder under src/, a platform module under src/platform/.
    file(RELATIVE_PATH folder ${src} ${dir})
    if(folder MATCHES "^(platform/[^/]+)")
      set(layer ${CMAKE_MATCH_1})
    else()
      string(REGEX REPLACE "/.*" "" layer "${folder}")
    endif()
    string(APPEND graph "set(VOK_LAYER_${t} \"${layer}\")\nset(VOK_LINKS_${t} \"${links}\")\n"
      "set(VOK_FILES_${t} \"${files}\")\nset(VOK_INTERNAL_${t} \"${hidden}\")\n")
  endforeach()

  set(graph_file ${CMAKE_BINARY_DIR}/layers/graph.cmake)
  file(WRITE ${graph_file}.new "${graph}")
  file(COPY_FILE ${graph_file}.new ${graph_file} ONLY_IF_DIFFERENT)

  # Headers are not always listed as sources: the check depends on every file under src/.
  file(GLOB_RECURSE watched CONFIGURE_DEPENDS ${src}/*.h ${src}/*.cpp)
  set(stamp ${CMAKE_BINARY_DIR}/layers/checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSRC=${src} -DGRAPH=${graph_file}
      -P ${PROJECT_SOURCE_DIR}/cmake/LayerCheck.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/LayerCheck.cmake ${graph_file} ${watched}
    COMMENT "Checking that links and includes only point down the layers"
    VERBATIM)
  add_custom_target(layer_check ALL DEPENDS ${stamp})
endfunction()
