#include "kavelune/engine/settings.h"

#include "kavelune/config/config.h"

namespace kavelune::engine {

EngineSettings engine_settings_of(const config::Config& c) {
  EngineSettings s;
  s.active = c.schema.active;
  s.available = c.schema.available;
  s.primary_codetable = c.schema.primary_codetable;
  s.primary_pinyin = c.schema.primary_pinyin;
  s.codetable = c.schema.codetable;
  s.mix = c.schema.mix;
  s.pinyin = c.schema.pinyin;
  s.temp_pinyin.enabled = c.input.temp_pinyin.enabled;
  s.english = c.schema.english;
  return s;
}

}  // namespace kavelune::engine
