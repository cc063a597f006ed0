#pragma once

#include "foundation/tvk_allocated.h"

namespace tvk {

/// The root of every object that an engine manages or a module creates: a class identity that can be asked at run
/// time, and a place for the host's own pointer.
class TVK_API Item {
    TVK_HOST_ALLOCATED()

public:
    Item() = default;
    Item(Item const&) = default;
    Item& operator=(Item const&) = default;
    /// Tells the watches for deletion (`RemovalWatch::forDeletion`) that the item is gone.
    virtual ~Item();

    static constexpr unsigned int classID() { return 0; }
    static constexpr char const* className() { return "Item"; }

    /// True for the ID of the object's class and for the IDs of its bases, `Item`'s excepted.
    virtual bool hasCapability(unsigned int /*id*/) const { return false; }
    /// A default-constructed object of the same class, owned by the caller; null for a class that makes none.
    virtual Item* createNewInstance() const { return nullptr; }
    virtual unsigned int getClassID() const { return classID(); }
    virtual char const* getClassName() const { return className(); }

    /// The host's own pointer; the library never reads it.
    void* getUserData() const { return userData; }
    void setUserData(void* data) { userData = data; }

    /// A managed item survives `Engine::destroyAll`.
    bool isManaged() const { return managed; }
    void setManaged(bool isManaged) { managed = isManaged; }

private:
    void* userData = nullptr;
    /// Where the compiler lets a derived class use the padding that follows this flag, as the common 32-bit and
    /// 64-bit ABIs of Linux do, a class derived from `Item` declares its fields of one and four bytes first: they fill
    /// that padding, and an engine holds thousands of entities, elements and actions.
    bool managed = false;
};

} // namespace tvk

// clang-format off

/// Gives a class derived from `Item` its allocation operators and its identity; `createNewInstance` answers as the
/// base's does. It opens a public section.
#define TVK_ITEM_WITHOUT_FACTORY(Class, Base, id) \
    TVK_ALLOCATED(Class) \
    static constexpr unsigned int classID() { return id; } \
    static constexpr char const* className() { return #Class; } \
    bool hasCapability(unsigned int capability) const override \
    { \
        return capability == classID() || Base::hasCapability(capability); \
    } \
    unsigned int getClassID() const override { return classID(); } \
    char const* getClassName() const override { return className(); }

/// The same, with a `createNewInstance` that calls the class's default constructor.
#define TVK_ITEM(Class, Base, id) \
    TVK_ITEM_WITHOUT_FACTORY(Class, Base, id) \
    ::tvk::Item* createNewInstance() const override { return new Class; }

// clang-format on
