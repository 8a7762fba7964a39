// Layer documents like those that a forest company has for the collections of its jobs.
#pragma once

#include <string_view>
#include <vector>

#include "geo/geometry/geometry.h"
#include "model/featurelayer/layer_info.h"
#include "testing/collection/collection.h"

namespace ovra::fixture {

// The document for a collection of any company, chosen by its name; layers.cc lists the fields.
// Each has the attributes that every save stamps, those that tie a feature to a job, and one
// template. A field of `more` is added, or takes the place of the one with its name.
featurelayer::FeatureLayerInfo AppLayer(std::string_view collection,
                                        const std::vector<FieldSpec>& more = {});

// A stand as it is stored, from its south-west corner. 100 by 100 metres are 10 decares.
geometry::Geometry Rectangle(geometry::Point corner, double width, double height);

}  // namespace ovra::fixture
