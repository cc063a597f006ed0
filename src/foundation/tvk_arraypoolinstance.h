#pragma once

#include "foundation/tvk_pool.h"
#include "foundation/tvk_scratch.h"

#include <kwcommon.h>

namespace tvk {

/// An empty array, borrowed for a scope from a pool that all threads share. `N` only tells pools apart.
/// Each instantiation has a pool of its own, so the library's are declared `extern` beside their element type.
template <class T, int N>
class ArrayPoolInstance {
    TVK_ALLOCATED(ArrayPoolInstance)

public:
    ArrayPoolInstance();
    ArrayPoolInstance(ArrayPoolInstance const&) = delete;
    ArrayPoolInstance& operator=(ArrayPoolInstance const&) = delete;
    ~ArrayPoolInstance();

    /// Frees the pool with the arrays in it, as `MemoryManager::flush` does. Borrowed arrays are not affected.
    static void flush(int argument = 0);

    Array<T>* getInstance() { return instance; }
    Array<T> const* getInstance() const { return instance; }
    Array<T>& operator*() { return *instance; }
    Array<T> const& operator*() const { return *instance; }
    Array<T>* operator&() { return instance; }
    Array<T> const* operator&() const { return instance; }
    operator Array<T>&() { return *instance; }
    operator Array<T> const&() const { return *instance; }
    operator Array<T>*() { return instance; }
    operator Array<T> const*() const { return instance; }

    template <class Index>
    T& operator[](Index index) const
    {
        return getElement(index);
    }
    T& getElement(unsigned int index) const { return instance->getElement(index); }
    T& getLastElement() const { return instance->getLastElement(); }
    T* getArray() const { return instance->getArray(); }
    unsigned int getCardinality() const { return instance->getCardinality(); }
    bool isEmpty() const { return instance->isEmpty(); }

    void insert(T const& value, unsigned int* index = nullptr) { instance->insert(value, index); }
    void insert(Array<T> const* other) { instance->insert(other); }
    T removeElement(unsigned int index) { return instance->removeElement(index); }
    void clear() { instance->clear(); }

private:
    struct Lock {
        Lock() { getSem().Lock(); }
        ~Lock() { getSem().UnLock(); }
    };

    /// The pool's life, all of it here:
    /// - the owner is a function-local static, made by the first borrowing or flush; as a `Scratch` it is registered
    ///   with `MemoryManager::flush` from then until exit;
    /// - it makes the pool when an array is borrowed or returned and there is none;
    /// - a flush, by the host or through `ArrayPoolInstance::flush`, deletes the pool with the arrays in it;
    /// - at exit the owner unregisters, then deletes the pool that is left.
    class PoolOwner {
    public:
        PoolOwner() = default;
        PoolOwner(PoolOwner const&) = delete;
        PoolOwner& operator=(PoolOwner const&) = delete;
        ~PoolOwner() { discard(); }

        /// What `MemoryManager::flush` calls.
        void flush(int /*argument*/) { ArrayPoolInstance::flush(); }

        Pool<Array<T>>* getPool()
        {
            if (!pool)
                pool = new Pool<Array<T>>;
            return pool;
        }

        void discard()
        {
            // An allocator that has gone may have taken the pool's own bytes along, so they must not be read.
            if (MemoryManager::getAllocator())
                delete pool;
            pool = nullptr;
        }

    private:
        Pool<Array<T>>* pool = nullptr;
    };

    static kwThread_Semaphore& getSem();
    static PoolOwner& getPoolOwner();
    static Pool<Array<T>>* getPool();

    Array<T>* instance = nullptr;
};

template <class T, int N>
ArrayPoolInstance<T, N>::ArrayPoolInstance()
{
    Lock const lock;
    instance = getPool()->acquire();
}

template <class T, int N>
ArrayPoolInstance<T, N>::~ArrayPoolInstance()
{
    Lock const lock;
    instance->clear();
    getPool()->release(instance);
}

template <class T, int N>
void ArrayPoolInstance<T, N>::flush(int /*argument*/)
{
    Lock const lock;
    getPoolOwner().discard();
}

template <class T, int N>
kwThread_Semaphore& ArrayPoolInstance<T, N>::getSem()
{
    static kwThread_Semaphore semaphore;
    return semaphore;
}

template <class T, int N>
typename ArrayPoolInstance<T, N>::PoolOwner& ArrayPoolInstance<T, N>::getPoolOwner()
{
    static Scratch<PoolOwner> owner;
    return owner;
}

template <class T, int N>
Pool<Array<T>>* ArrayPoolInstance<T, N>::getPool()
{
    return getPoolOwner().getPool();
}

} // namespace tvk
