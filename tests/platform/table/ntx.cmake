# NTX index tests: files from the independent fixture writer, our own files, damaged files, and
# the cross-check with Perl's XBase::Index.
add_library(ntx_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/fixtures/ntx_fixture.cpp)
target_include_directories(ntx_fixture PUBLIC ${PROJECT_SOURCE_DIR}/tests)

vok_add_gtest(ntx_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ntx_test.cpp LIBS plat_ntx plat_error ntx_fixture)

vok_add_gtest(ntx_perl_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ntx_perl_test.cpp LIBS plat_ntx plat_error ntx_fixture
  LABELS perl)
target_compile_definitions(ntx_perl_test PRIVATE NTX_PERL_DUMP="${CMAKE_CURRENT_LIST_DIR}/ntx_perl_dump.pl")
