#include "zone/zone_list.h"

#include <algorithm>
#include <vector>

#include "zone/zone_db.h"

namespace varnel::tz {

TextColumn sorted_zone_names() {
  // Zone ids are hash slots, so the table is in no useful order: sort a list
  // of ids by name on each call (597 names, a few microseconds).
  std::vector<ZoneId> order;
  order.reserve(zone_count());
  for (size_t slot = 0; slot < zone_count(); ++slot) order.push_back(*zone_at(slot));
  std::sort(order.begin(), order.end(), [](ZoneId a, ZoneId b) { return zone_name(a) < zone_name(b); });
  size_t longest = 0;
  for (ZoneId z : order) longest = std::max(longest, zone_name(z).size());
  const size_t count = order.size();
  return TextColumn{count, longest, true, [order = std::move(order)](size_t i, char* out) {
                      const std::string_view name = zone_name(order[i]);
                      std::copy(name.begin(), name.end(), out);
                      return name.size();
                    }};
}

}  // namespace varnel::tz
