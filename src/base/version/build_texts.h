// What the build writes of how it was made, in a source it generates: the compiler's path and the
// source revision, each empty where the build cannot tell.
#pragma once

namespace ovra::version::build {

extern const char kToolPath[];
extern const char kSourceRevision[];

}  // namespace ovra::version::build
