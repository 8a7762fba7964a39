// The generated messages, and the short names of their namespaces.
#pragma once

#include <google/protobuf/message.h>
