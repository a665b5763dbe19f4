// apps/service/font_names.h: the family names of the faces in a font file (TrueType, OpenType,
// and collections of them), read from each face's naming table.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kavelune::service {

// One list per face, English (United States) names first, then the others in table order,
// without repeats; the typographic family names when the face has them, else the plain ones.
// A file that is not a font, or is damaged, gives no faces.
std::vector<std::vector<std::string>> read_font_family_names(const std::filesystem::path& file);

}  // namespace kavelune::service
