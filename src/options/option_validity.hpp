#pragma once

#include "options/option_types.hpp"

namespace vantrel::options {

// The references of the options whose values break their rule: a number out of its bounds or not a
// number, a text without its format, a choice outside its list. Absent keys, and groups that are absent
// or not objects, are never invalid; keys without a rule never are either.
OptionRefs find_invalid_option_refs(const OptionsJson& options);

}  // namespace vantrel::options
