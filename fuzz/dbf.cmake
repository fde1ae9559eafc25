# dbf_fuzz: the DBF and DBT readers (and the writes of an exclusive open) against arbitrary bytes.
# dbf_fuzz_seeds writes a starting corpus of small valid tables. Run, for example:
#   build-fuzz/fuzz/dbf_fuzz_seeds build-fuzz/fuzz/dbf_corpus
#   build-fuzz/fuzz/dbf_fuzz -max_len=8192 -max_total_time=600 build-fuzz/fuzz/dbf_corpus
vok_add_fuzzer(dbf MAX_LEN 8192 LIBS plat_table SEED_LIBS plat_dbf)
