#pragma once

#include "images/LoadResult.h"
#include "images/MemoryImage.h"
#include "report/OperatorLog.h"

#include <string>

namespace strizh::images {

// The largest capacity of any catalogue chip and memory: a binary file is stored up to this size.
[[nodiscard]] int LargestCatalogueCapacity();

// SetExtent to the capacity, then the file's bytes from address 0 on. Bytes past the capacity are
// stored outside the extent, up to LargestCatalogueCapacity(); cells past a shorter file keep
// their texts. A file that cannot be opened or read leaves one line naming it.
LoadResult LoadBinary(MemoryImage& image, const std::string& path, int capacity, report::OperatorLog& log);

} // namespace strizh::images
