# The DBF/DBT table files (plat_dbf) and the work areas over them with their NTX orders (plat_table).
add_library(plat_dbf
  ${CMAKE_CURRENT_LIST_DIR}/dbf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dbfcache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dbfio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dbt.cpp)
target_include_directories(plat_dbf PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(plat_dbf PUBLIC plat_value plat_error plat_file plat_tablelock)

add_library(plat_table
  ${CMAKE_CURRENT_LIST_DIR}/keyexpr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workarea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table.h)
target_include_directories(plat_table PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(plat_table PUBLIC plat_dbf plat_ntx)
vok_internal_headers(plat_dbf dbfcache.h dbt.h)
