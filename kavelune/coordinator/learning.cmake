# Smart symbols and English-mode punctuation, association, automatic learning and phrases, and
# add-word with its word codes, installed in the coordinator's seams: a module of its own above
# the core (learning/).
add_subdirectory(learning)
list(APPEND coordinator_tests learning/learning_test.cpp learning/learning_e2e_test.cpp learning/u_spelling_choices_test.cpp)
list(APPEND coordinator_parts coordinator_learning)
