// The VST 3 interface headers as this adapter includes them, and the one
// shape every interface pointer of ours has: a host calls through a pointer
// to a pointer to the interface's function table, so each interface an
// object offers is a slot holding its table and the object it belongs to.
#pragma once

#include "travesty/audio_processor.h"
#include "travesty/base.h"
#include "travesty/bstream.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/events.h"
#include "travesty/factory.h"
#include "travesty/host.h"
#include "travesty/view.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vq3 {

template <typename Owner>
struct Slot {
    void const* table;  // first: what the host's pointer reaches
    Owner* owner;
};

template <typename Owner>
Owner* OwnerOf(void* self)
{
    return static_cast<Slot<Owner>*>(self)->owner;
}

inline bool Same(v3_tuid const a, v3_tuid const b) { return std::memcmp(a, b, sizeof(v3_tuid)) == 0; }

// UTF-16 from ASCII text, cut to size and always terminated.
inline void CopyText(int16_t* to, size_t size, char const* from)
{
    size_t i = 0;
    for (; from && from[i] && i + 1 < size; ++i)
        to[i] = static_cast<int16_t>(static_cast<unsigned char>(from[i]));
    if (size > 0) to[i] = 0;
}

}  // namespace vq3
