#pragma once

#include "options/option_types.hpp"

namespace vantrel::options {

// A copy of `base` with `layer` laid over it group by group: each key of a layer group replaces the
// base's value whole; other keys, groups and unknown keys stay. A layer that is not an object, and layer
// groups that are not objects, change nothing; a base group that is not an object gives way to the
// layer's group.
OptionsJson merge_option_layer(OptionsJson base, const OptionsJson& layer);

}  // namespace vantrel::options
