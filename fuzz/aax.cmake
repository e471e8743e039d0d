# The host adapter's chunk restore (QRTLIB/aax).
if(TARGET qrt_aax_adapter)
  velmora_add_fuzzer(fuzz_aax_setchunk SOURCES ${CMAKE_CURRENT_LIST_DIR}/aax/fuzz_aax_setchunk.cpp LIBS qrt_aax_adapter)
endif()
