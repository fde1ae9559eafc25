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
  foreach(name IN LISTS order)
    if(NOT EXISTS ${dir}/${name}/CMakeLists.txt)
      message(FATAL_ERROR "${dir}/${name} has no CMakeLists.txt, so nothing in it would be built")
    endif()
    add_subdirectory(${dir}/${name})
  endforeach()
endfunction()

# vok_add_gtest(name SOURCES ... LIBS ...): one GoogleTest executable, registered with CTest.
function(vok_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}")
endfunction()
