// Which details pages, buttons, uploads and files the admin service offers.
#pragma once

#include "zedavudav/details/page_env.h"

namespace ovra::zedavudav {

// The job, measure, plant-storage and invoice-line pages with their search, team choice and
// buttons. The forest-fund page, its four buttons, the invoice upload and the invoice file are
// named, and answer that they are not available.
details::DetailsTables AdminDetailsTables();

}  // namespace ovra::zedavudav
