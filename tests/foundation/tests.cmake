# The document model takes its nodes and list cells from a block pool that
# AddressSanitizer builds bypass; these tests also run under ThreadSanitizer,
# where the pool is on, so the pooled paths run under a sanitizer too.
set(OV_ALSO_TSAN_foundation
  doc_document_test doc_edit_test doc_iterator_test doc_path_test doc_values_test
  doc_writer_test json_parser_test xml_parser_test keyvalue_test quickstring_test
  pelk_array_test doc_lent_cells_test doc_child_array_test doc_compact_node_test
  doc_slot_through_edits_test doc_node_document_test doc_node_list_runs_test
  doc_node_list_model_test doc_slot_word_test json_texts_test
  doc_slot_prefix_edges_test doc_blocks_test)
