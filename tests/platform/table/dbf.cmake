vok_add_gtest(dbf_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dbf_test.cpp LIBS plat_dbf)
if(TARGET plat_table)
  vok_add_gtest(workarea_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/workarea_test.cpp ${CMAKE_CURRENT_LIST_DIR}/lock_test.cpp
    LIBS plat_table)
endif()
