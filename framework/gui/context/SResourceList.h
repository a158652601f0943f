// The common part of the pen, brush and font lists: pointers in insertion
// order, guarded by one mutex so that several threads can look up and append.
// No X call is made while the mutex is held: a missing resource is created
// outside it, inserted under it, and dropped again when another thread
// inserted a match first.
#pragma once

#include <mutex>
#include <vector>

namespace vorn::gui::context {

template <typename T>
class SResourceList {
public:
    SResourceList() = default;
    // Plain lists do not own their elements: only the array goes.
    virtual ~SResourceList() = default;
    SResourceList(SResourceList const&) = delete;
    SResourceList& operator=(SResourceList const&) = delete;

    // Any thread.
    void Append(T* element)
    {
        std::lock_guard<std::mutex> hold(mutex);
        elements.push_back(element);
    }

    // Any thread.
    int GetCount() const
    {
        std::lock_guard<std::mutex> hold(mutex);
        return static_cast<int>(elements.size());
    }

    // Any thread. Null outside the list.
    T* Get(int index) const
    {
        std::lock_guard<std::mutex> hold(mutex);
        if (index < 0 || index >= static_cast<int>(elements.size())) return nullptr;
        return elements[static_cast<std::size_t>(index)];
    }

protected:
    // Any thread. The first element that matches, else create() appended;
    // create runs outside the lock, and a created element that lost the race
    // to another thread's insert is passed to drop, also outside the lock.
    template <typename Match, typename Create, typename Drop>
    T* FindOrAppend(Match match, Create create, Drop drop)
    {
        if (T* found = FindFirst(match)) return found;
        T* created = create();
        T* winner = nullptr;
        {
            std::lock_guard<std::mutex> hold(mutex);
            winner = FindFirstLocked(match);
            if (!winner) elements.push_back(created);
        }
        if (!winner) return created;
        drop(created);
        return winner;
    }

    template <typename Match>
    T* FindFirst(Match match) const
    {
        std::lock_guard<std::mutex> hold(mutex);
        return FindFirstLocked(match);
    }

    // Unload thread only, when no other thread uses the list: deletes every
    // non-null element in order, setting each slot to null, then frees the array.
    void DeleteElements()
    {
        for (T*& element : elements) {
            delete element;
            element = nullptr;
        }
        elements.clear();
        elements.shrink_to_fit();
    }

private:
    template <typename Match>
    T* FindFirstLocked(Match match) const
    {
        for (T* element : elements) {
            if (element && match(*element)) return element;
        }
        return nullptr;
    }

    mutable std::mutex mutex;
    std::vector<T*> elements;
};

}  // namespace vorn::gui::context
