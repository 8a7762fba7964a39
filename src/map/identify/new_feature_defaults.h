// The values with which a new feature starts when the user makes it from an identify result.
#pragma once

#include "schema/messages/messages.h"

namespace ovra::identify {

// The base defaults, overlaid by the operation's copied fields and then by its templates. What
// comes out empty overlays nothing, and a template loses the separators at its ends, so "{{a}} -
// {{b}}" gives only a when there is no b.
pb::ResolveCreateFeatureFromIdentifyDefaultsResponse ResolveCreateFeatureFromIdentifyDefaults(
    const pb::ResolveCreateFeatureFromIdentifyDefaultsRequest& request);

}  // namespace ovra::identify
