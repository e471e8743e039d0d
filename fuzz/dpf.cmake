# The DPF plug-ins' readers of what hosts hand them: the state text (base64), the whole
# state route a restore takes (decode, check, apply, save again), and the value texts a
# host or a user types.
velmora_add_fuzzer(fuzz_dpf_state_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/dpf/fuzz_dpf_state_text.cpp
  LIBS qrt_dpf_state)
velmora_add_fuzzer(fuzz_dpf_state_route SOURCES ${CMAKE_CURRENT_LIST_DIR}/dpf/fuzz_dpf_state_route.cpp
  LIBS qrt_dpf_state qrt_presets)
velmora_add_fuzzer(fuzz_dpf_value_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/dpf/fuzz_dpf_value_text.cpp
  LIBS qrt_dpf_state)
