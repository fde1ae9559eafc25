# memvar_fuzz: the settings-file reader against arbitrary bytes (load, save, load, save, compare).
# memvar_fuzz_seeds writes a starting corpus. Run, for example:
#   build-fuzz/fuzz/memvar_fuzz_seeds build-fuzz/fuzz/memvar_corpus
#   build-fuzz/fuzz/memvar_fuzz -max_len=4096 -max_total_time=600 build-fuzz/fuzz/memvar_corpus
vok_add_fuzzer(memvar MAX_LEN 4096 LIBS plat_memvar SEED_LIBS plat_memvar)
