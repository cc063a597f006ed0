#pragma once

#include "foundation/tvk_allocated.h"
#include "foundation/tvk_assert.h"

namespace tvk {

/// A doubly linked list whose links lie in its elements; it owns nothing and allocates nothing.
/// `T` has the accessors `getNext`, `setNext`, `getPrevious` and `setPrevious`, which may be private to this friend.
template <class T>
class List {
    TVK_ALLOCATED(List)

public:
    /// A cursor over the list. `next` moves on before it returns, so the element it returns may be removed.
    class Iterator {
    public:
        Iterator() = default;
        explicit Iterator(List const& list) : current(list.head) {}
        explicit Iterator(List const* list) : current(list->head) {}

        bool hasNext() const { return current != nullptr; }

        /// Null at the end.
        T* next()
        {
            T* const element = current;
            if (element)
                current = getSuccessor(element);
            return element;
        }

        T* operator*() const { return current; }
        void operator++() { next(); }
        bool operator!=(Iterator const& other) const { return current != other.current; }

    private:
        T* current = nullptr;
    };

    unsigned int getCardinality() const { return count; }
    bool isEmpty() const { return count == 0; }
    T* getHead() const { return head; }
    T* getTail() const { return tail; }

    Iterator begin() const { return Iterator(*this); }
    Iterator end() const { return Iterator(); }

    /// Walks from the head, so it is not for loops.
    T* getElement(int index) const
    {
        TVK_ASSERT(static_cast<unsigned int>(index) < count);
        T* element = head;
        for (; index > 0; --index)
            element = element->getNext();
        return element;
    }

    /// Forgets the elements without touching their links.
    void clear() { *this = List(); }

    /// Appends `element` and returns it.
    T* insert(T* element)
    {
        element->setNext(nullptr);
        element->setPrevious(tail);
        if (tail)
            tail->setNext(element);
        else
            head = element;
        tail = element;
        ++count;
        return element;
    }

    /// Unlinks `element`, which must be in this list, and returns it.
    T* remove(T* element)
    {
        T* const next = element->getNext();
        T* const previous = element->getPrevious();
        if (next)
            next->setPrevious(previous);
        else
            tail = previous;
        if (previous)
            previous->setNext(next);
        else
            head = next;
        element->setNext(nullptr);
        element->setPrevious(nullptr);
        --count;
        return element;
    }

private:
    static T* getSuccessor(T* element) { return element->getNext(); }

    unsigned int count = 0;
    T* head = nullptr;
    T* tail = nullptr;
};

} // namespace tvk
