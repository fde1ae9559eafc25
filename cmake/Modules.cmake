# vok_add_subdirs(DIR [FIRST name...] [EXCEPT name...]): adds every folder directly under DIR,
# those named in FIRST first and in that order (a name with no folder yet is passed over), then
# the others alphabetically. A folder without a CMakeLists.txt fails the configure: code must not
# drop out of the build unnoticed. EXCEPT names folders that hold no module (shared headers, or a
# layer whose modules are added on their own).
function(vok_add_subdirs dir)
  cmake_parse_arguments(A "" "" "FIRST;EXCEPT" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  set(order)
  foreach(name IN LISTS A_FIRST)
    if(IS_DIRECTORY ${dir}/${name})
      list(APPEND order ${name})
    endif()
  endforeach()
  foreach(name IN LISTS children)
    if(IS_DIRECTORY ${dir}/${name} AND NOT name IN_LIST order AND NOT name IN_LIST A_EXCEPT)
      list(APPEND order ${name})
    endif()
  endforeach()
  _vok_add_folders(${dir} ${order})
endfunction()

# vok_add_gtest(name SOURCES ... LIBS ... [LABELS ...] [ENV ...]): one GoogleTest executable,
# registered with CTest. Its tests carry the LABELS given (stress, perl, cups: see the README) and
# the label gui when the executable links Qt, directly or through a library.
function(vok_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  set(labels ${T_LABELS})
  _vok_links_qt(qt ${T_LIBS})
  if(qt)
    list(APPEND labels gui)
  endif()
  if(NOT labels)
    set(labels unit)
  endif()
  # Window tests are run offscreen, and by ./test.sh once more on X: there ctest hands each one
  # a display of its own (a resource, see tools/xdisplays.sh).
  set(resources)
  if("gui" IN_LIST labels)
    set(resources RESOURCE_GROUPS display:1)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}" LABELS "${labels}" ${resources})
endfunction()

# Sets out to TRUE when one of the libraries is Qt or links it (the libraries of src/ are all made
# before the tests, so their links are known here).
function(_vok_links_qt out)
  set(seen)
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo lib)
    if(lib MATCHES "^Qt6::")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(TARGET ${lib} AND NOT lib IN_LIST seen)
      list(APPEND seen ${lib})
      get_target_property(imported ${lib} IMPORTED)
      if(NOT imported)
        get_target_property(links ${lib} LINK_LIBRARIES)
        if(links)
          list(APPEND todo ${links})
        endif()
      endif()
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# vok_add_layers(DIR layer...): adds the folders DIR/layer in the order given. A folder of DIR or of
# DIR/platform that is not named fails the configure: every folder has its place in the layers.
function(vok_add_layers dir)
  set(layers ${ARGN})
  file(GLOB top LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  file(GLOB modules LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/platform/*)
  foreach(name IN LISTS top modules)
    if(IS_DIRECTORY ${dir}/${name} AND NOT name STREQUAL "platform" AND NOT name IN_LIST layers)
      message(FATAL_ERROR "src/${name} is not a layer: name it in VOK_LAYERS (src/CMakeLists.txt) "
        "at its place in the order")
    endif()
  endforeach()
  _vok_add_folders(${dir} ${layers})
endfunction()

# _vok_add_folders(DIR name...): adds DIR/name for each name, in order. A folder without a
# CMakeLists.txt fails the configure: code must not drop out of the build unnoticed.
macro(_vok_add_folders dir)
  foreach(_name IN ITEMS ${ARGN})
    if(NOT EXISTS ${dir}/${_name}/CMakeLists.txt)
      message(FATAL_ERROR "${dir}/${_name} has no CMakeLists.txt, so nothing in it would be built")
    endif()
    add_subdirectory(${dir}/${_name})
  endforeach()
endmacro()
