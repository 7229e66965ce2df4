/*
 * Keeps a vector of owning pointers and hands out raw ones, so a pointer from the list stays valid
 * when the vector grows and dies with its element. Access by index passes through one range check
 * that throws before the vector is touched. The iterators and items() go round that check and show
 * the owning pointers themselves.
 */
#pragma once

#include "Errors.h"

#include <QString>
#include <memory>
#include <vector>

// A list that owns its elements, with the range-checked access of the
// design's object lists: an index outside the list raises
// ArgumentOutOfRangeError. Removing an element frees it; extract() hands its
// ownership to the caller instead.
template <typename T> class ObjectList
{
public:
    using Storage = std::vector<std::unique_ptr<T>>;

    qsizetype count() const { return qsizetype(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }

    // A const list still gives out modifiable elements; const guards the list, not what it holds.
    T* operator[](qsizetype index) const { return at(index); }
    T* at(qsizetype index) const
    {
        check(index);
        return m_items[size_t(index)].get();
    }
    T* first() const { return at(0); }
    // An empty list asks for index -1 here, which check() refuses.
    T* last() const { return at(count() - 1); }

    template <typename U> U* add(std::unique_ptr<U> item)
    {
        // Taken before the move, because item is null afterwards.
        U* raw = item.get();
        m_items.push_back(std::move(item));
        return raw;
    }
    template <typename U> U* insert(qsizetype index, std::unique_ptr<U> item)
    {
        // Unlike check(), this accepts index == count(), which appends.
        if (index < 0 || index > count())
            outOfRange(index);
        U* raw = item.get();
        m_items.insert(m_items.begin() + index, std::move(item));
        return raw;
    }
    void remove(qsizetype index)
    {
        check(index);
        m_items.erase(m_items.begin() + index);
    }
    std::unique_ptr<T> extract(qsizetype index)
    {
        check(index);
        // The move leaves a null entry for erase() to drop, so the element itself survives.
        std::unique_ptr<T> item = std::move(m_items[size_t(index)]);
        m_items.erase(m_items.begin() + index);
        return item;
    }
    void clear() { m_items.clear(); }
    qsizetype indexOf(const T* item) const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].get() == item)
                return qsizetype(i);
        return -1;
    }
    void exchange(qsizetype a, qsizetype b)
    {
        check(a);
        check(b);
        std::swap(m_items[size_t(a)], m_items[size_t(b)]);
    }
    void move(qsizetype from, qsizetype to)
    {
        if (from == to)
            return;
        // The target index counts after the removal: move(0, 2) on A B C leaves B C, then gives B
        // C A.
        auto item = extract(from);
        insert(to, std::move(item));
    }
    // Direct access for algorithms that reorder the whole list.
    Storage& items() { return m_items; }
    const Storage& items() const { return m_items; }

    typename Storage::const_iterator begin() const { return m_items.begin(); }
    typename Storage::const_iterator end() const { return m_items.end(); }

private:
    void check(qsizetype index) const
    {
        if (index < 0 || index >= count())
            outOfRange(index);
    }
    [[noreturn]] static void outOfRange(qsizetype index)
    {
        throw ArgumentOutOfRangeError(QStringLiteral("List index out of bounds (%1)").arg(index));
    }

    Storage m_items;
};
