# The coordinator record, its construction and the key road with the normal-mode handlers; the
# resources it holds and the comments of its candidate rows.
list(APPEND coordinator_sources
  coordinator.cpp key_road.cpp key_steps.cpp key_up_road.cpp normal_keys.cpp normal_input.cpp punct_commit.cpp
  query_pipeline.cpp query_order.cpp input_ops.cpp candidate_view.cpp selection.cpp bookkeeping.cpp modes.cpp
  core_access.cpp core_resources.cpp comments.cpp)
list(APPEND coordinator_tests key_road_test.cpp key_steps_test.cpp candidate_view_test.cpp coordinator_test.cpp query_order_test.cpp
  candidate_list_test.cpp)
list(APPEND coordinator_deps engine_mixed engine_pinyin)
