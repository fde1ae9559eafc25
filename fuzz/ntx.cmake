# ntx_fuzz: the NTX reader (and insert/remove on what it accepted) against arbitrary bytes.
# ntx_fuzz_seeds writes a starting corpus of small valid indexes. Run, for example:
#   build-fuzz/fuzz/ntx_fuzz_seeds build-fuzz/fuzz/ntx_corpus
#   build-fuzz/fuzz/ntx_fuzz -max_len=16384 -max_total_time=600 build-fuzz/fuzz/ntx_corpus
vok_add_fuzzer(ntx MAX_LEN 16384 LIBS plat_ntx plat_error SEED_LIBS plat_ntx plat_error ntx_fixture)
target_include_directories(ntx_fuzz_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tests)
