/*
 * Looks up a map member; the returned pointer is valid only while that entry exists.
 */
#include "value.h"

namespace velmora::engine {

const Value *Value::member(const QString &key) const {
    const auto *map = as<ValueMap>();
    if (!map)
        return nullptr;
    const auto found = map->find(key);
    return found == map->end() ? nullptr : &found->second;
}

} // namespace velmora::engine
