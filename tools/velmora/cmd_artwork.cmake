# The editor's embedded images for `velmora artwork`.
target_link_libraries(velmora PRIVATE velmora_editor_views)
