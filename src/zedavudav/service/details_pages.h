// Which details pages, buttons, uploads and files the admin service offers.
#pragma once

#include "services/oqemail/mailer.h"
#include "zedavudav/details/page_env.h"

namespace ovra::zedavudav {

// The job, measure, plant-storage, invoice-line and forest-fund pages with their search, team
// choice, buttons, the invoice upload and the invoice file. The forest-fund mail goes through
// `mailer`, which outlives the tables.
details::DetailsTables AdminDetailsTables(oqemail::Mailer& mailer);

}  // namespace ovra::zedavudav
