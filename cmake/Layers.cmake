# The layer check: includes in src/ only point down the library graph.
#
# Every header in src/ belongs to one library: the one that builds the .cpp of the same name, or the
# one that lists the header among its sources. A file of library T may include a header of T itself
# or of a library that T links, directly or through others. An include of any other header (a
# library higher up, or one beside T that T does not link) fails the build with the file, the
# include and both libraries named. The graph is the one target_link_libraries draws; the check runs
# in every full build (target layer_check, in ALL) whenever a file in src/ has changed.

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
  _vok_collect_targets(${src} all)
  set(libs)
  foreach(t IN LISTS all)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "LIBRARY$|EXECUTABLE")
      list(APPEND libs ${t})
    endif()
  endforeach()

  set(graph "# Written by cmake/Layers.cmake: the libraries of src/, their files and what they link.\n")
  string(APPEND graph "set(VOK_LIBS \"${libs}\")\n")
  set(all_files)
  foreach(t IN LISTS libs)
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    set(files)
    foreach(s IN LISTS sources)
      if(NOT IS_ABSOLUTE ${s})
        set(s ${dir}/${s})
      endif()
      cmake_path(NORMAL_PATH s)
      file(RELATIVE_PATH rel ${src} ${s})
      list(APPEND files ${rel})
      list(APPEND all_files ${s})
    endforeach()
    # The libraries t reaches through its links.
    set(reach)
    get_target_property(todo ${t} LINK_LIBRARIES)
    if(NOT todo)
      set(todo)
    endif()
    while(todo)
      list(POP_FRONT todo dep)
      if(dep IN_LIST libs AND NOT dep IN_LIST reach)
        list(APPEND reach ${dep})
        get_target_property(more ${dep} LINK_LIBRARIES)
        if(more)
          list(APPEND todo ${more})
        endif()
      endif()
    endwhile()
    # A library may call one it does not link when the program links it (VOK_LINKED_BY_PROGRAM), so
    # that its tests can link a stand-in instead.
    get_target_property(later ${t} VOK_LINKED_BY_PROGRAM)
    if(later)
      list(APPEND reach ${later})
    endif()
    if(t IN_LIST reach)
      message(FATAL_ERROR "${t} reaches itself through its links: libraries must form layers")
    endif()
    # Folder edges: a folder shows one layer, so no two folders use each other.
    file(RELATIVE_PATH folder ${src} ${dir})
    set(folder_${t} ${folder})
    set(reach_${t} ${reach})
    string(APPEND graph "set(VOK_FILES_${t} \"${files}\")\nset(VOK_REACH_${t} \"${reach}\")\n")
  endforeach()
  foreach(t IN LISTS libs)
    foreach(r IN LISTS reach_${t})
      if(NOT folder_${r} STREQUAL folder_${t})
        set(edge_${folder_${t}}_${folder_${r}} "${t} -> ${r}")
        if(DEFINED edge_${folder_${r}}_${folder_${t}})
          message(FATAL_ERROR "src/${folder_${t}} and src/${folder_${r}} use each other (${t} -> ${r}, "
            "${edge_${folder_${r}}_${folder_${t}}}): a folder holds one layer, move the lower file down")
        endif()
      endif()
    endforeach()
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
    COMMENT "Checking that includes only point down the library graph"
    VERBATIM)
  add_custom_target(layer_check ALL DEPENDS ${stamp})
endfunction()
