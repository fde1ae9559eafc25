# opening_bench: DBFILES over a back office of a million journal lines, with the back office's
# indexes and with local indexes rebuilt (Flag::LocalIndexes). Runs offscreen. Build and run:
#   cmake --build build --target opening_bench && build/bench/opening_bench
if(VOK_GUI)
  add_executable(opening_bench ${CMAKE_CURRENT_LIST_DIR}/opening_bench.cpp)
  target_link_libraries(opening_bench PRIVATE vok_data vok_demo benchmark::benchmark)
endif()
