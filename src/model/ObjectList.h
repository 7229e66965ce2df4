#pragma once

#include "Errors.h"

#include <QString>
#include <memory>
#include <vector>

// A list that owns its elements, with the range-checked access of the
// design's object lists: an index outside the list raises
// EArgumentOutOfRange. Removing an element frees it; Extract hands its
// ownership to the caller instead.
template <typename T> class TObjectList
{
public:
    using Storage = std::vector<std::unique_ptr<T>>;

    qsizetype Count() const { return qsizetype(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }

    T* operator[](qsizetype index) const { return At(index); }
    T* At(qsizetype index) const
    {
        Check(index);
        return fItems[size_t(index)].get();
    }
    T* First() const { return At(0); }
    T* Last() const { return At(Count() - 1); }

    template <typename U> U* Add(std::unique_ptr<U> item)
    {
        U* raw = item.get();
        fItems.push_back(std::move(item));
        return raw;
    }
    template <typename U> U* Insert(qsizetype index, std::unique_ptr<U> item)
    {
        if (index < 0 || index > Count())
            OutOfRange(index);
        U* raw = item.get();
        fItems.insert(fItems.begin() + index, std::move(item));
        return raw;
    }
    void Delete(qsizetype index)
    {
        Check(index);
        fItems.erase(fItems.begin() + index);
    }
    std::unique_ptr<T> Extract(qsizetype index)
    {
        Check(index);
        std::unique_ptr<T> item = std::move(fItems[size_t(index)]);
        fItems.erase(fItems.begin() + index);
        return item;
    }
    void Clear() { fItems.clear(); }
    qsizetype IndexOf(const T* item) const
    {
        for (size_t i = 0; i < fItems.size(); ++i)
            if (fItems[i].get() == item)
                return qsizetype(i);
        return -1;
    }
    void Exchange(qsizetype a, qsizetype b)
    {
        Check(a);
        Check(b);
        std::swap(fItems[size_t(a)], fItems[size_t(b)]);
    }
    void Move(qsizetype from, qsizetype to)
    {
        if (from == to)
            return;
        auto item = Extract(from);
        Insert(to, std::move(item));
    }
    // Direct access for algorithms that reorder the whole list.
    Storage& Items() { return fItems; }
    const Storage& Items() const { return fItems; }

    typename Storage::const_iterator begin() const { return fItems.begin(); }
    typename Storage::const_iterator end() const { return fItems.end(); }

private:
    void Check(qsizetype index) const
    {
        if (index < 0 || index >= Count())
            OutOfRange(index);
    }
    [[noreturn]] static void OutOfRange(qsizetype index)
    {
        throw EArgumentOutOfRange(QStringLiteral("List index out of bounds (%1)").arg(index));
    }

    Storage fItems;
};
