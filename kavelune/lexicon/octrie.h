// kavelune/lexicon/octrie.h: the simplified-to-traditional table files (`<name>.octrie` in the
// folder "opencc" of the installation data folder) and the converter chain chosen by the
// configured variant.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/lexicon/s2t.h"

namespace kavelune::lexicon {

inline constexpr std::string_view kS2tLogTarget = "kavelune_core::s2t";
inline constexpr uint32_t kOctrieVersion = 1;
inline constexpr uint64_t kOctrieHeaderSize = 16;
inline constexpr uint64_t kOctrieEntrySize = 12;

// The table in a file, or none when the file is missing, short, of another magic or version, or
// holds an entry whose key or value leaves the pool. Never logs.
std::optional<S2tDict> load_octrie(const std::filesystem::path& path);

// The same from bytes already in memory.
std::optional<S2tDict> parse_octrie(std::string_view bytes);

// The table names of each group for a variant ("tw", "hk", "twp" and their aliases; anything
// else is plain "s2t"), compared without regard to ASCII case.
std::vector<std::vector<std::string_view>> s2t_chain_tables(std::string_view variant);

// The converter of `variant` from the tables under `<data_dir>/opencc`: none without a data
// folder or when no group has a table.
std::optional<S2tConverter> build_s2t_converter(const std::optional<std::filesystem::path>& data_dir,
                                                std::string_view variant);

}  // namespace kavelune::lexicon
