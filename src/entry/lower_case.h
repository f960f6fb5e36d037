#pragma once

#include <string>
#include <string_view>

namespace kalmo::entry {

// Lower-cases an identifier's UTF-8 text for matching option names.
//
// Covers ASCII, Latin-1 Supplement, Latin Extended-A, Greek (with the final
// sigma rule) and Cyrillic, which holds every identifier seen in practice.
// Letters of other scripts, and invalid UTF-8, are copied unchanged; such a
// name can never match an option anyway, it would only be quoted in the
// "unknown attribute" message with its original case.
std::string to_lower_case(std::string_view text);

}  // namespace kalmo::entry
