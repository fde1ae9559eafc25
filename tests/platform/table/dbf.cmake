vok_add_gtest(dbf_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dbf_test.cpp LIBS plat_dbf plat_ntx)
vok_add_gtest(workarea_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/workarea_test.cpp ${CMAKE_CURRENT_LIST_DIR}/lock_test.cpp
  LIBS plat_table)
# The cross-check with Perl's XBase (libdbd-xbase-perl), a DBF/NTX reader that is not ours.
vok_add_gtest(table_perl_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/table_perl_test.cpp LIBS plat_table
  LABELS perl)
target_compile_definitions(table_perl_test PRIVATE
  DBF_PERL_DUMP="${CMAKE_CURRENT_LIST_DIR}/dbf_perl_dump.pl"
  NTX_PERL_DUMP="${CMAKE_CURRENT_LIST_DIR}/ntx_perl_dump.pl")
# Writer and reader processes on one shared table; a few seconds (VOK_STRESS_SECONDS: longer).
vok_add_gtest(shared_stress_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/shared_stress_test.cpp
  LIBS plat_table LABELS stress)
