#include <osp/base.h>

#include <algorithm>
#include <unordered_set>

namespace Osp::Base::Collection {

IEnumerator::~IEnumerator() = default;
IList::~IList() = default;

namespace {

// Walks a snapshot of the list, so that changing or destroying the list
// while enumerating cannot leave it pointing at freed storage.
class ArrayListEnumerator : public IEnumerator {
public:
    explicit ArrayListEnumerator(std::vector<Object*> items) : items_(std::move(items)) {}
    result MoveNext() override {
        if (index_ + 1 >= static_cast<long>(items_.size())) {
            index_ = static_cast<long>(items_.size());
            return E_OUT_OF_RANGE;
        }
        ++index_;
        return E_SUCCESS;
    }
    Object* GetCurrent() const override {
        if (index_ < 0 || index_ >= static_cast<long>(items_.size())) return nullptr;
        return items_[index_];
    }
    result Reset() override {
        index_ = -1;
        return E_SUCCESS;
    }

private:
    std::vector<Object*> items_;
    long index_ = -1;
};

}  // namespace

ArrayList::ArrayList() = default;

// The list never owns its elements by itself.
ArrayList::~ArrayList() = default;

result ArrayList::Construct(int capacity) {
    if (capacity < 0) return E_INVALID_ARG;
    if (constructed_) return E_INVALID_STATE;
    // A capacity is only a hint; a silly one must not cost memory up front.
    items_.reserve(static_cast<std::size_t>(std::min(capacity, 1024)));
    constructed_ = true;
    return E_SUCCESS;
}

result ArrayList::Add(const Object& obj) {
    items_.push_back(const_cast<Object*>(&obj));
    return E_SUCCESS;
}

Object* ArrayList::GetAt(int index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    return items_[index];
}

const Object* ArrayList::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return items_[index];
}

result ArrayList::RemoveAt(int index, bool deallocate) {
    if (index < 0 || index >= GetCount()) return E_OUT_OF_RANGE;
    Object* obj = items_[index];
    items_.erase(items_.begin() + index);
    // The same object may sit in the list twice; it goes only with its last entry.
    if (deallocate && std::find(items_.begin(), items_.end(), obj) == items_.end()) delete obj;
    return E_SUCCESS;
}

void ArrayList::RemoveAll(bool deallocate) {
    std::vector<Object*> items;
    items.swap(items_);
    if (!deallocate) return;
    // The same object may sit in the list twice and goes once. Sorted
    // pointers tell whether any does, without a set as big as the list.
    std::vector<Object*> sorted(items);
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) {
        for (Object* obj : items) delete obj;
        return;
    }
    std::unordered_set<Object*> deleted;
    for (Object* obj : items) {
        if (deleted.insert(obj).second) delete obj;
    }
}

result ArrayList::InsertAt(const Object& obj, int index) {
    if (index < 0 || index > GetCount()) return E_OUT_OF_RANGE;
    items_.insert(items_.begin() + index, const_cast<Object*>(&obj));
    return E_SUCCESS;
}

bool ArrayList::Contains(const Object& obj) const {
    return std::any_of(items_.begin(), items_.end(),
                       [&](const Object* o) { return o == &obj || o->Equals(obj); });
}

IEnumerator* ArrayList::GetEnumeratorN() const { return new ArrayListEnumerator(items_); }

}  // namespace Osp::Base::Collection
