// The generated messages, and the short names of their namespaces. Those namespaces hold nothing
// hand-written: operations on messages are free functions in the modules beside this one.
//
// The service's package is called `main`, so a file that defines main() cannot include this header.
#pragma once

#include <google/protobuf/message.h>

#include "accesscontrol.pb.h"
#include "companies.pb.h"
#include "configmodel.pb.h"
#include "db.pb.h"
#include "devadav_viewmodels.pb.h"
#include "view_components.pb.h"
#include "zedavudav_grpc.pb.h"

namespace ovra {

namespace pb = ::common;            // db.proto, configmodel.proto and view_components.proto
namespace svc = ::main;             // zedavudav_grpc.proto
namespace vm = ::devadav;           // devadav_viewmodels.proto
namespace companypb = ::companies;  // companies.proto
namespace aclpb = ::accesscontrol;  // accesscontrol.proto

}  // namespace ovra
