// Size of the AFC read and write requests that carry file data. Each request costs one
// round trip over the cable (about 0.5 ms over USB 2) besides its bytes (about 30 ms for
// 1 MiB at 35 MB/s), so 1 MiB requests keep the cable about 98% busy, where the 1 KiB requests
// used before spent most of their time waiting. It is also the largest buffer a transfer
// holds per connection.
#pragma once

#include <cstdint>

inline constexpr uint32_t kAfcChunkBytes = 1024 * 1024;
