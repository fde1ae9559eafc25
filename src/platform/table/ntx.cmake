# plat_ntx: the NTX index file, keys as encoded bytes; knows nothing of records or fields.
add_library(plat_ntx
  ${CMAKE_CURRENT_LIST_DIR}/ntx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ntxbuild.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ntxcache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ntxcursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ntxformat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ntxguard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ntxpages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ntxwriter.cpp)
target_include_directories(plat_ntx PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(plat_ntx PUBLIC plat_error plat_file plat_value plat_tablelock)
vok_internal_headers(plat_ntx ntxbuild.h ntxcache.h ntxformat.h ntximpl.h)
