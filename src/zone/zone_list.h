// Every zone name of the built-in database, for listing: "Africa/Abidjan",
// "Africa/Accra", ... "Zulu", in byte order (which is str order, the names
// being ASCII). Aliases such as "US/Eastern" are listed as zones of their own.
#pragma once

#include "text/text_column.h"

namespace varnel::tz {

TextColumn sorted_zone_names();

}  // namespace varnel::tz
