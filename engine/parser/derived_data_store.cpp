/*
 * Keeps derived data under its key, first come first kept, within a byte budget.
 */
#include "engine/parser/derived_data_store.h"

#include <utility>

namespace vistrel {

std::shared_ptr<const DerivedData> DerivedDataStore::find(const Key& key) const {
    const auto it = kept_.find(key);
    return it == kept_.end() ? nullptr : it->second;
}

bool DerivedDataStore::keep(const Key& key, std::shared_ptr<const DerivedData> data) {
    if (!data || kept_.count(key) != 0)
        return false;
    const std::size_t size = data->memorySize();
    // The check is written as budget_ - bytes_, which keep never lets go negative: with a budget
    // of 100 and 80 bytes kept, 21 bytes are refused and 20 fit.
    if (size > budget_ - bytes_)
        return false;
    kept_.emplace(key, std::move(data));
    bytes_ += size;
    return true;
}

}  // namespace vistrel
