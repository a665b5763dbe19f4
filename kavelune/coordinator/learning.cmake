# Smart symbols and English-mode punctuation, association, automatic learning and phrases, and
# add-word with its word codes, installed in the coordinator's seams.
list(APPEND coordinator_sources
  learning/install.cpp learning/smart_symbol.cpp learning/english_punct.cpp learning/association.cpp
  learning/auto_learn.cpp learning/auto_phrase.cpp learning/word_code.cpp)
list(APPEND coordinator_tests learning/learning_test.cpp learning/learning_e2e_test.cpp)
