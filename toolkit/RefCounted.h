#pragma once

#include <cstdint>

namespace qtk {

// Intrusive reference count. Objects start with one reference, owned by their creator;
// `forget` releasing the last one deletes the object.
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

    void remember() { ++mRefCount; }
    void forget() {
        if (--mRefCount == 0) delete this;
    }
    int32_t getRefCount() const { return mRefCount; }

private:
    int32_t mRefCount = 1;
};

// Holds one reference for its lifetime.
template <class T>
class SharedRef {
public:
    SharedRef() = default;
    explicit SharedRef(T* p, bool adopt = false) : mPtr(p) {
        if (mPtr && !adopt) mPtr->remember();
    }
    SharedRef(const SharedRef& o) : SharedRef(o.mPtr) {}
    SharedRef& operator=(const SharedRef& o) {
        reset(o.mPtr);
        return *this;
    }
    ~SharedRef() {
        if (mPtr) mPtr->forget();
    }
    void reset(T* p = nullptr) {
        if (p) p->remember();
        if (mPtr) mPtr->forget();
        mPtr = p;
    }
    // Takes over the caller's reference.
    void adopt(T* p) {
        if (mPtr) mPtr->forget();
        mPtr = p;
    }
    T* get() const { return mPtr; }
    T* operator->() const { return mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }

private:
    T* mPtr = nullptr;
};

}  // namespace qtk
