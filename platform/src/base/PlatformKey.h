// The key to the platform side of the API: only code built into the
// platform includes this header.
#pragma once

#include <osp/base.h>

namespace Osp::Base {

struct PlatformKeys {
    static PlatformKey Make() { return PlatformKey(); }
};

}  // namespace Osp::Base

namespace kv {

inline Osp::Base::PlatformKey Platform() { return Osp::Base::PlatformKeys::Make(); }

}  // namespace kv
