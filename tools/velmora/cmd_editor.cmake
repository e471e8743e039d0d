# The editor in a window (DGL backend) or rendered headless for `velmora editor`.
target_link_libraries(velmora PRIVATE velmora_editor_views qrt_preset_bar qrt_demo_signals)
if(TARGET qtk_dgl)
  target_link_libraries(velmora PRIVATE qtk_dgl)
  target_compile_definitions(velmora PRIVATE VELMORA_EDITOR_WINDOW=1)
endif()
