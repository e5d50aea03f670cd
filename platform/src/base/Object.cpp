/*
 * Supplies identity-based equality and hashing as defaults for Object, plus the process-wide last
 * result code.
 */
#include <osp/base.h>

#include <cstdint>

namespace Osp::Base {

Object::~Object() = default;

bool Object::Equals(const Object& other) const { return this == &other; }

int Object::GetHashCode() const {
    const auto p = reinterpret_cast<std::uintptr_t>(this);
    // Folds the upper pointer bits into the int instead of dropping them.
    return static_cast<int>(p ^ (p >> 32));
}

}  // namespace Osp::Base

namespace Osp::Base {

namespace {
result g_lastResult = E_SUCCESS;  // one thread: no lock
}  // namespace

result GetLastResult() { return g_lastResult; }

void SetLastResult(result r) { g_lastResult = r; }

}  // namespace Osp::Base
