/*
 * Searches and prints the option table in row order, and proves at compile time that every row
 * sits at its id's index.
 */
#include "entry/options.h"

#include "tokens/text.h"

namespace kalmo::entry {

namespace {

constexpr bool rows_in_id_order() {
  for (uint8_t i = 0; i < sizeof(kOptions) / sizeof(kOptions[0]); ++i) {
    // Two swapped rows would make `option` return the wrong one, so they fail the build.
    if (static_cast<uint8_t>(kOptions[i].id) != i) return false;
  }
  return true;
}
static_assert(rows_in_id_order(), "kOptions is indexed by OptionId");

}  // namespace

Optional<OptionId> find_option(Str name) {
  for (const OptionRow& row : kOptions) {
    if (row.name == name) return row.id;
  }
  return nullopt;
}

Str option_names() {
  Text names;
  for (const OptionRow& row : kOptions) {
    // The address tells the first row, which gets no separator.
    if (&row != kOptions) names += ", ";
    names += '`';
    names += row.name;
    names += '`';
  }
  return names.view();
}

Str flavor_name(RuntimeFlavor flavor) {
  // In the order of `RuntimeFlavor`'s values.
  static constexpr Str kNames[] = {"current_thread", "multi_thread", "local"};
  return kNames[static_cast<uint8_t>(flavor)];
}

}  // namespace kalmo::entry
